#!/bin/sh
# Installs the build into a fresh prefix, checks that every file landed in
# its place, then runs the installed program on the installed example board
# the way a sysop trying it out would.
#
#   install_test.sh CMAKE BUILD_DIR MAKE_USER_FILE [EMULATOR...]
#
# EMULATOR, when given, is the command that runs the build's programs (a
# cross build's qemu-user and its options).
set -u
cmake=$1
build=$2
make_user_file=$3
shift 3

scratch=$(mktemp -d /tmp/keldaran-install.XXXXXX) || exit 1
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

"$cmake" --install "$build" --prefix "$prefix" > "$scratch/install.log" 2>&1 ||
  { cat "$scratch/install.log"; echo "FAIL: cmake --install"; exit 1; }

for file in bin/keldaran share/man/man1/keldaran.1 share/doc/keldaran/KELDARAN.DOC \
    share/doc/keldaran/KELDARAN.CFG share/doc/keldaran/callers.txt; do
  [ -f "$prefix/$file" ] || fail "not installed: $file"
done
[ -x "$prefix/bin/keldaran" ] || fail "bin/keldaran is not executable"
# The manual must arrive byte for byte, CR LF line ends and all.
cmp -s "$prefix/share/doc/keldaran/KELDARAN.DOC" "$(dirname "$0")/../doc/KELDARAN.DOC" ||
  fail "installed KELDARAN.DOC differs from doc/KELDARAN.DOC"
[ "$failures" -eq 0 ] || exit 1

# The example board: its configuration reads out/CALLERS.DAT and writes the
# three bulletins into out/.
board=$scratch/board
mkdir -p "$board/out"
cp "$prefix/share/doc/keldaran/KELDARAN.CFG" "$board/"
"$@" "$make_user_file" "$prefix/share/doc/keldaran/callers.txt" "$board/out/CALLERS.DAT" ||
  { echo "FAIL: make_user_file"; exit 1; }
(cd "$board" && "$@" "$prefix/bin/keldaran" KELDARAN.CFG > "$scratch/run.log" 2>&1)
status=$?
[ "$status" -eq 0 ] || { cat "$scratch/run.log"; fail "keldaran ended with status $status"; }

for bulletin in DONORS.ANS DONORS.ASC DONORS.RIP; do
  [ -s "$board/out/$bulletin" ] || fail "out/$bulletin is missing or empty"
done

# Who should be listed, read from the callers list itself: not the sysop
# (key 1) or a deleted account (key 255), and a donor value above 0.
records=$(grep -cv '^#\|^$' "$prefix/share/doc/keldaran/callers.txt")
donators=$(awk -F'|' '/^#/ || NF < 3 { next }
  $(NF-1) != 1 && $(NF-1) != 255 && $NF > 0 { n++ } END { print n + 0 }' \
  "$prefix/share/doc/keldaran/callers.txt")
grep -q "Checking User $records to find the best type of users!!!!" "$scratch/run.log" ||
  { cat "$scratch/run.log"; fail "the log does not show record $records as the last"; }
grep -q "   $donators Callers Have Donated   " "$board/out/DONORS.ASC" ||
  fail "the ASCII footer does not count $donators donators"
grep -q "<>$donators Callers Have Donated<>" "$board/out/DONORS.RIP" ||
  fail "the RIP footer does not count $donators donators"
# Nothing but the bulletins and the user file is left in out/.
leftover=$(ls -A "$board/out" | grep -v '^CALLERS.DAT$\|^DONORS.ANS$\|^DONORS.ASC$\|^DONORS.RIP$')
[ -z "$leftover" ] || fail "left behind in out/: $leftover"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "installed into $prefix: program, manual page, KELDARAN.DOC and example all work"
