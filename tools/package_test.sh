#!/bin/sh
# Makes the Debian package with `make deb` in a fresh clone of the source
# tree, checks it with lintian (any error or warning fails the test),
# installs it with dpkg, runs the installed programs on the example board
# and shows their manual pages, then purges the package and checks that
# nothing of it is left. Needs root (dpkg), git, make, cmake, dpkg-dev
# (dpkg-shlibdeps, for the dependencies), file, lintian and man-db.
#
#   tools/package_test.sh
#
# The clone holds what is committed plus the working tree's changes to the
# files git tracks (as `git stash create` records them), not its untracked
# files nor any build directory; a tree that is no git checkout is copied
# without its build directories.
set -eu
cd "$(dirname "$0")/.."

if [ "$(id -u)" -ne 0 ]; then
  echo "package_test.sh: dpkg needs root" >&2
  exit 1
fi
if dpkg-query -W -f='${Status}' keldaran 2>/dev/null | grep -q "install ok installed"; then
  echo "package_test.sh: keldaran is already installed; remove it first" >&2
  exit 1
fi

step() { printf '\n== %s\n' "$*"; }
fail() {
  echo "FAIL: $*"
  exit 1
}

scratch=$(mktemp -d /tmp/keldaran-package.XXXXXX)
cleanup() {
  rm -rf "$scratch"
  # Never leave the package behind when a check fails half way.
  if dpkg-query -W -f='${Status}' keldaran 2>/dev/null | grep -q "installed"; then
    dpkg -P keldaran > /dev/null 2>&1 || true
  fi
}
trap cleanup EXIT

step "make deb in a fresh clone"
# The checkout may belong to another user than root (a CI runner's).
git_any_owner() { git -c safe.directory='*' "$@"; }
if git_any_owner rev-parse --is-inside-work-tree > /dev/null 2>&1; then
  revision=$(git_any_owner stash create)
  git_any_owner clone --quiet --no-checkout --upload-pack="git -c safe.directory='*' upload-pack" \
    . "$scratch/clone"
  git_any_owner -C "$scratch/clone" checkout --quiet --detach "${revision:-HEAD}"
else
  # A source tree unpacked from an archive: a copy without its builds.
  mkdir "$scratch/clone"
  tar --exclude='./build*' --exclude=./examples/out -cf - . | tar -xf - -C "$scratch/clone"
fi
make -C "$scratch/clone" --no-print-directory deb JOBS="${JOBS:-$(nproc 2>/dev/null || echo 2)}" \
  > "$scratch/make-deb.log" 2>&1 || { cat "$scratch/make-deb.log"; fail "make deb"; }
cat "$scratch/make-deb.log"
# make deb ends with the package's path.
package=$(tail -n 1 "$scratch/make-deb.log")
case "$package" in
  "$scratch"/clone/build-deb/keldaran_*.deb) [ -f "$package" ] || fail "$package is missing" ;;
  *) fail "make deb did not end with the package's path" ;;
esac
# Only what the package holds was built: the two programs, no test.
programs=$(cd "$scratch/clone/build-deb" && find . -path ./CMakeFiles -prune -o \
  -path ./_CPack_Packages -prune -o -type f -perm -u+x -print | sort | tr '\n' ' ')
[ "$programs" = "./keldaran ./keldaran-make-userfile " ] ||
  fail "make deb built more than the package holds: $programs"
dpkg-deb --field "$package"
dpkg-deb --contents "$package"
dpkg-deb --field "$package" Package | grep -qx keldaran || fail "package name"
dpkg-deb --field "$package" Section | grep -qx utils || fail "section"
dpkg-deb --field "$package" Maintainer | grep -qx "Keldaran developers <dev@keldaran.invalid>" ||
  fail "maintainer"
version=$(sed -n 's/^project(keldaran VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
dpkg-deb --field "$package" Version | grep -qx "$version" || fail "version is not $version"
dpkg-deb --field "$package" Depends | grep -q "libc6" || fail "no shared-library dependencies"
# The program opens libpng itself when it makes a picture, so dpkg-shlibdeps
# cannot see it: the package names it all the same.
dpkg-deb --field "$package" Depends | grep -q "libpng" || fail "the package does not depend on libpng"
dpkg-deb --field "$package" Description | sed -n 2p | grep -q "^ Keldaran reads" ||
  fail "the long description is not laid out for the control file"

step "lintian --pedantic"
sh tools/lint_package.sh "$package" || fail "lintian"

step "install with dpkg"
# Minimal images may tell dpkg to skip manual pages and documents; this
# package's own are let through, without touching the system's settings.
dpkg --path-include='/usr/share/man/man1/keldaran*' \
  --path-include='/usr/share/doc/keldaran/*' -i "$package"
files=$(dpkg -L keldaran | while read -r path; do [ -f "$path" ] && echo "$path"; done)
echo "$files"
for path in /usr/bin/keldaran /usr/bin/keldaran-make-userfile /usr/share/man/man1/keldaran.1.gz \
    /usr/share/man/man1/keldaran-make-userfile.1.gz /usr/share/doc/keldaran/KELDARAN.DOC \
    /usr/share/doc/keldaran/KELDARAN.CFG /usr/share/doc/keldaran/callers.txt \
    /usr/share/doc/keldaran/changelog.gz /usr/share/doc/keldaran/copyright \
    /usr/share/doc/keldaran/examples/keldaran-nightly.sh \
    /usr/share/doc/keldaran/examples/keldaran.cron \
    /usr/share/doc/keldaran/examples/keldaran.logrotate \
    /usr/share/doc/keldaran/examples/keldaran-nightly.service \
    /usr/share/doc/keldaran/examples/keldaran-nightly.timer; do
  [ -f "$path" ] || fail "$path was not installed"
done
# The nightly job's units are examples: nothing of them is enabled.
for unit in keldaran-nightly.service keldaran-nightly.timer; do
  for place in /etc/systemd/system /lib/systemd/system /usr/lib/systemd/system; do
    [ ! -e "$place/$unit" ] || fail "$place/$unit was installed"
  done
done

step "systemd-analyze verify on the nightly job's units"
if command -v systemd-analyze > /dev/null 2>&1; then
  # As a sysop puts them in place, with the program installed.
  mkdir -p "$scratch/units"
  cp /usr/share/doc/keldaran/examples/keldaran-nightly.service \
    /usr/share/doc/keldaran/examples/keldaran-nightly.timer "$scratch/units/"
  systemd-analyze verify "$scratch/units/keldaran-nightly.service" \
    "$scratch/units/keldaran-nightly.timer" > "$scratch/verify.log" 2>&1 ||
    { cat "$scratch/verify.log"; fail "systemd-analyze verify"; }
  cat "$scratch/verify.log"
  echo "the units verify"
else
  echo "SKIPPED: systemd-analyze is not installed (Debian's systemd package has it)"
fi
for program in keldaran keldaran-make-userfile; do
  command -v $program | grep -qx /usr/bin/$program || fail "$program is not /usr/bin/$program on PATH"
done

step "run keldaran on the example board"
mkdir -p "$scratch/board/out"
cp /usr/share/doc/keldaran/KELDARAN.CFG "$scratch/board/"
keldaran-make-userfile /usr/share/doc/keldaran/callers.txt "$scratch/board/out/CALLERS.DAT"
status=0
(cd "$scratch/board" && keldaran KELDARAN.CFG) || status=$?
echo "exit status $status"
[ "$status" -eq 0 ] || fail "keldaran ended with status $status"
ls -l "$scratch/board/out"
for bulletin in DONORS.ANS DONORS.ASC DONORS.RIP; do
  [ -s "$scratch/board/out/$bulletin" ] || fail "out/$bulletin is missing or empty"
done
grep -a "Callers Have Donated" "$scratch/board/out/DONORS.ASC" | tr -d '\r' | sed 's/^ *//' |
  iconv -f CP437 -t UTF-8

# The pictures of the RIP scene, through the libpng the package depends on.
step "keldaran --preview=rip on the example board"
(cd "$scratch/board" && keldaran --preview=rip KELDARAN.CFG) || fail "keldaran --preview=rip"
head -c 8 "$scratch/board/DONORS-page1.png" | od -An -tx1 | tr -d ' \n' |
  grep -qx 89504e470d0a1a0a || fail "DONORS-page1.png is not a PNG image"
rm -f "$scratch/board/"DONORS-page*.png

# The night after the run above lists the same donators: its bulletins are
# left as they stand.
step "the nightly script on the example board, as the installed cron line runs it"
install -m 755 /usr/share/doc/keldaran/examples/keldaran-nightly.sh "$scratch/keldaran-nightly"
status=0
env -i PATH=/usr/bin:/bin "$scratch/keldaran-nightly" "$scratch/board" || status=$?
cat "$scratch/board/logs/keldaran.log"
[ "$status" -eq 0 ] || fail "the nightly script ended with status $status"
[ "$(wc -l < "$scratch/board/logs/keldaran.log")" -eq 2 ] &&
  grep -q '^keldaran: 40 users read, 15 donators listed, 2 excluded; unchanged ' \
    "$scratch/board/logs/keldaran.log" || fail "the log is not a date line and the summary"

for page in keldaran keldaran-make-userfile; do
  step "man -P cat $page | head -n 6"
  man -P cat $page > "$scratch/man.txt" 2> "$scratch/man.err" ||
    { cat "$scratch/man.err"; fail "man $page"; }
  head -n 6 "$scratch/man.txt"
  grep -q "^NAME" "$scratch/man.txt" || fail "the manual page of $page shows no NAME"
done

step "remove with dpkg -r, then purge with dpkg -P"
dpkg -r keldaran
# The package has no configuration files, so removing it leaves nothing
# for a purge; purge only what dpkg still remembers.
if dpkg-query -W -f='${Status}' keldaran 2>/dev/null | grep -q "config-files"; then
  dpkg -P keldaran
fi
if dpkg-query -W -f='${Status}\n' keldaran 2>/dev/null | grep -q "installed"; then
  fail "dpkg still lists keldaran as installed"
fi
left=""
for path in $files /usr/share/doc/keldaran; do
  [ -e "$path" ] && left="$left $path"
done
[ -z "$left" ] || fail "left behind:$left"
# The shell remembers where it found the programs it ran.
hash -r
for program in keldaran keldaran-make-userfile; do
  if command -v $program > /dev/null 2>&1; then fail "$program is still on PATH"; fi
  if man -w $program > /dev/null 2>&1; then fail "man still finds $program"; fi
done
echo "nothing of the package is left"

step "package test passed"
