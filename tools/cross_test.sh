#!/bin/bash
# Builds Keldaran for another Linux machine with Debian's cross compiler and
# tests it under qemu-user, on a Debian 12 amd64 machine:
#
#   1. installs the cross compiler (with it come the target's C and C++
#      libraries, in /usr/TRIPLET), qemu-user and GoogleTest's sources if
#      missing, and the target's libpng through Debian's multiarch
#      (libpng-dev:ARCH in /usr/lib/TRIPLET) for the RIP pictures; where the
#      archive has none of the machine's own libpng version for ARCH, the
#      build writes its pictures as SVG and the summary says so;
#   2. cross-builds the program and the tests in build-TRIPLET/ and runs them
#      there with ctest, each one through qemu-user: the unit tests and the
#      whole-program tests that need no pseudo-terminal;
#   3. runs the bundled example board with the cross build and with a native
#      build of the same tree, and checks that the bulletins, the console log
#      and the generated user file are byte-identical;
#   4. for the Raspberry Pi's two architectures (arm64, armhf), makes the
#      Debian package from the tested build and checks it with lintian.
#
# Usage: tools/cross_test.sh TRIPLET     (from anywhere; exit status 0 = all good)
#   TRIPLET: aarch64-linux-gnu, arm-linux-gnueabihf or s390x-linux-gnu
# JOBS sets the build's parallelism.
set -euo pipefail

source_dir="$(cd "$(dirname "$0")/.." && pwd)"
triplet="${1:-}"
case "$triplet" in
  aarch64-linux-gnu) qemu=qemu-aarch64 architecture=arm64 package=yes loader=ld-linux-aarch64.so.1 ;;
  arm-linux-gnueabihf) qemu=qemu-arm architecture=armhf package=yes loader=ld-linux-armhf.so.3 ;;
  s390x-linux-gnu) qemu=qemu-s390x architecture=s390x package=no loader=ld64.so.1 ;;
  *)
    echo "usage: tools/cross_test.sh aarch64-linux-gnu|arm-linux-gnueabihf|s390x-linux-gnu" >&2
    exit 2
    ;;
esac
build_dir="$source_dir/build-$triplet"
# The whole-program tests run the emulated programs as another user
# (nobody), who must be able to read the emulator's scripts and the programs
# themselves. A checkout that user cannot reach (one inside a private
# directory, as mktemp -d makes) is built in a directory of its own instead,
# removed at the end.
own_build_dir=""
if [ "$(id -u)" -eq 0 ] && command -v setpriv > /dev/null 2>&1 &&
  ! setpriv --reuid=65534 --regid=65534 --clear-groups test -x "$source_dir" 2> /dev/null; then
  own_build_dir="$(mktemp -d /var/tmp/keldaran-build-"$triplet".XXXXXX)"
  chmod 755 "$own_build_dir"
  build_dir=$own_build_dir
fi
work_dir=""
trap 'rm -rf ${work_dir:+"$work_dir"} ${own_build_dir:+"$own_build_dir"}' EXIT
host_dir="$build_dir/host-linux"
jobs="${JOBS:-$(nproc 2> /dev/null || echo 2)}"
started=$SECONDS

# --- 1. What the build needs -------------------------------------------------
packages="cmake make g++ g++-$triplet qemu-user googletest file"
[ "$package" = yes ] && packages="$packages dpkg-dev lintian"
need=""
for name in $packages; do
  dpkg-query -W -f='${Status}' "$name" 2> /dev/null | grep -q "install ok installed" ||
    need="$need $name"
done
if [ -n "$need" ]; then
  echo "installing:$need"
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  $sudo apt-get update -qq
  # Other users of the machine may be installing too: wait for dpkg's lock.
  DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=600 install -y -qq \
    --no-install-recommends $need
fi
# The target's libpng, beside the machine's own (Multi-Arch: same, so both
# must be of one version).
if ! dpkg-query -W -f='${Status}' "libpng-dev:$architecture" 2> /dev/null |
  grep -q "install ok installed"; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  if ! dpkg --print-foreign-architectures | grep -qx "$architecture"; then
    $sudo dpkg --add-architecture "$architecture"
  fi
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=600 install -y -qq \
    --no-install-recommends "libpng-dev:$architecture" ||
    echo "no libpng-dev:$architecture of the machine's libpng version: the pictures will be SVG"
fi
# qemu-user runs the programs with the target's loader and libraries from
# the cross compiler's directory, as the toolchain file gives them.
if [ ! -e "/usr/$triplet/lib/libc.so.6" ] || [ ! -e "/usr/$triplet/lib/$loader" ]; then
  echo "no C library or loader for $triplet in /usr/$triplet/lib" >&2
  exit 1
fi

# --- 2. Cross build and its tests --------------------------------------------
echo "== building for $triplet in $build_dir"
# KELDARAN_QUIET_BUILD (set by make test): no line per file built; the
# compiler's warnings and errors still show.
rule_messages=ON
if [ -n "${KELDARAN_QUIET_BUILD:-}" ]; then rule_messages=OFF; fi
cmake -S "$source_dir" -B "$build_dir" \
  -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/$triplet.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELDARAN_TESTS=ON -DKELDARAN_REQUIRE_TESTS=ON \
  -DCMAKE_RULE_MESSAGES=$rule_messages > /dev/null
cmake --build "$build_dir" -j "$jobs"
file "$build_dir/keldaran"
picture_format="$(sed -n 's/^KELDARAN_PICTURE_FORMAT:INTERNAL=//p' "$build_dir/CMakeCache.txt")"

echo "== the tests under $qemu"
failed=0
set +e
# Under qemu-user, with every test running at once, a test that kills or
# races a run at a chosen moment now and then misses that moment: a test
# that fails is run once more, and its first failure stays in the log.
(cd "$build_dir" && ctest --output-on-failure --repeat until-pass:2 -j "$jobs") | tee "$build_dir/ctest.log"
[ "${PIPESTATUS[0]}" -eq 0 ] || failed=1
set -e
test_summary="$(grep -E '^[0-9]+% tests passed' "$build_dir/ctest.log" || echo "ctest gave no summary")"

# --- 3. The example board, cross build against native ------------------------
echo "== building the native reference in $host_dir"
cmake -S "$source_dir" -B "$host_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKELDARAN_TESTS=OFF -DCMAKE_RULE_MESSAGES=$rule_messages > /dev/null
cmake --build "$host_dir" -j "$jobs" --target keldaran make_user_file

echo "== the example board on both"
# The example's own result, apart from the tests' before it.
tests_failed=$failed
failed=0
# As the toolchain file runs them: the loader's own C library first.
emulator=("$qemu" "/usr/$triplet/lib/$loader" --library-path "/usr/$triplet/lib")
work_dir="$(mktemp -d "${TMPDIR:-/tmp}/keldaran-cross.XXXXXX")"
for side in native cross; do
  mkdir -p "$work_dir/$side/out"
  cp "$source_dir/examples/KELDARAN.CFG" "$work_dir/$side/"
done
# Each side runs on the user file its own generator made; the two must be
# the same file, little-endian on either machine.
"$host_dir/keldaran-make-userfile" "$source_dir/examples/callers.txt" \
  "$work_dir/native/out/CALLERS.DAT"
"${emulator[@]}" "$build_dir/keldaran-make-userfile" "$source_dir/examples/callers.txt" \
  "$work_dir/cross/out/CALLERS.DAT"

# Standard output is a file here, so both write the console's log form.
set +e
(cd "$work_dir/native" && "$host_dir/keldaran" KELDARAN.CFG < /dev/null > console.log)
native_status=$?
(cd "$work_dir/cross" && "${emulator[@]}" "$build_dir/keldaran" KELDARAN.CFG \
  < /dev/null > console.log)
cross_status=$?
set -e

check() {
  if cmp "$work_dir/native/$1" "$work_dir/cross/$1"; then
    echo "same: $1 ($(wc -c < "$work_dir/cross/$1") bytes)"
  else
    echo "DIFFERENT: $1"
    failed=1
  fi
}
echo "exit status: native $native_status, $triplet $cross_status"
[ "$cross_status" -eq "$native_status" ] && [ "$cross_status" -eq 0 ] || failed=1
check out/CALLERS.DAT
for bulletin in DONORS.ANS DONORS.ASC DONORS.RIP; do check "out/$bulletin"; done
check console.log
# Nothing temporary may be left beside the bulletins; the directory's lock
# file stays.
leftovers="$(cd "$work_dir/cross/out" && ls -A | grep -v -x -e CALLERS.DAT -e DONORS.ANS \
  -e DONORS.ASC -e DONORS.RIP -e .keldaran.lock || true)"
if [ -n "$leftovers" ]; then
  echo "LEFT BEHIND: $leftovers"
  failed=1
fi
if [ "$failed" -eq 0 ]; then
  example_summary="bulletins, console log and user file byte-identical to the native build's"
else
  example_summary="FAILED: the example board differs from the native build's"
fi
[ "$tests_failed" -eq 0 ] || failed=1

# --- 4. The Debian package ---------------------------------------------------
package_summary="none for $architecture"
if [ "$package" = yes ]; then
  echo "== the Debian package for $architecture"
  rm -f "$build_dir"/keldaran_*.deb
  (cd "$build_dir" && cpack -G DEB > cpack.log 2>&1) || {
    cat "$build_dir/cpack.log"
    echo "cpack failed"
    exit 1
  }
  deb="$(ls "$build_dir"/keldaran_*_"$architecture".deb)"
  dpkg-deb --field "$deb" Package Version Architecture Depends
  dpkg-deb --contents "$deb"
  if [ "$(dpkg-deb --field "$deb" Architecture)" != "$architecture" ]; then
    echo "the package's architecture is not $architecture"
    failed=1
  fi
  if sh "$source_dir/tools/lint_package.sh" "$deb"; then
    package_summary="$(basename "$deb"): lintian --pedantic, no error or warning"
  else
    package_summary="FAILED: lintian on $(basename "$deb")"
    failed=1
  fi
fi

# --- Summary -----------------------------------------------------------------
elapsed=$((SECONDS - started))
echo
echo "== $triplet summary"
echo "tests:   $test_summary"
echo "example: $example_summary"
echo "package: $package_summary"
echo "RIP pictures: ${picture_format:-unknown}"
printf 'time:    %dm%02ds\n' $((elapsed / 60)) $((elapsed % 60))
if [ "$failed" -ne 0 ]; then
  echo "$triplet: FAILED"
  exit 1
fi
echo "$triplet: passed"
