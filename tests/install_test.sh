#!/bin/sh
# Installs the build into a fresh prefix, checks that every file landed in
# its place, then runs the installed programs on the installed example board
# the way a sysop trying it out would.
#
#   install_test.sh CMAKE BUILD_DIR [EMULATOR...]
#
# EMULATOR, when given, is the command that runs the build's programs (a
# cross build's qemu-user and its options).
set -u
cmake=$1
build=$2
shift 2
source_dir=$(cd "$(dirname "$0")/.." && pwd)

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

doc=share/doc/keldaran
for file in bin/keldaran bin/keldaran-make-userfile share/man/man1/keldaran.1.gz \
    share/man/man1/keldaran-make-userfile.1.gz $doc/KELDARAN.DOC $doc/KELDARAN.DOC.utf8 \
    $doc/KELDARAN.CFG $doc/callers.txt $doc/changelog.gz $doc/copyright \
    $doc/examples/keldaran-nightly.sh $doc/examples/keldaran.cron $doc/examples/keldaran.logrotate \
    $doc/examples/keldaran-nightly.service $doc/examples/keldaran-nightly.timer; do
  [ -f "$prefix/$file" ] || fail "not installed: $file"
done
for program in keldaran keldaran-make-userfile; do
  [ -x "$prefix/bin/$program" ] || fail "bin/$program is not executable"
done
# The manual must arrive byte for byte, CR LF line ends and all; the
# compressed files must hold their sources.
cmp -s "$prefix/$doc/KELDARAN.DOC" "$source_dir/doc/KELDARAN.DOC" ||
  fail "installed KELDARAN.DOC differs from doc/KELDARAN.DOC"
for compressed in share/man/man1/keldaran.1.gz share/man/man1/keldaran-make-userfile.1.gz \
    $doc/changelog.gz; do
  source=$source_dir/doc/$(basename "$compressed" .gz)
  gzip -dc "$prefix/$compressed" 2> /dev/null | cmp -s - "$source" ||
    fail "$compressed does not hold doc/$(basename "$source")"
done
grep -q "^Copyright: .*The Keldaran Project$" "$prefix/$doc/copyright" ||
  fail "the copyright file names no copyright holder"
grep -q "^ Permission is hereby granted" "$prefix/$doc/copyright" ||
  fail "the copyright file holds no license text"
[ "$failures" -eq 0 ] || exit 1

# The example board: its configuration reads out/CALLERS.DAT and writes the
# three bulletins into out/.
board=$scratch/board
mkdir -p "$board/out"
cp "$prefix/share/doc/keldaran/KELDARAN.CFG" "$board/"
"$@" "$prefix/bin/keldaran-make-userfile" "$prefix/share/doc/keldaran/callers.txt" "$board/out/CALLERS.DAT" ||
  { echo "FAIL: keldaran-make-userfile"; exit 1; }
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
# Nothing but the bulletins, the user file and the run's lock file is left
# in out/.
leftover=$(ls -A "$board/out" |
  grep -v '^CALLERS.DAT$\|^DONORS.ANS$\|^DONORS.ASC$\|^DONORS.RIP$\|^\.keldaran\.lock$')
[ -z "$leftover" ] || fail "left behind in out/: $leftover"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "installed into $prefix: program, manual page, KELDARAN.DOC and example all work"
