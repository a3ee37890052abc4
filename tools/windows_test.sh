#!/bin/bash
# Builds Keldaran for 64-bit Windows with mingw-w64 and tests it under wine,
# on a Debian 12 machine with no display:
#
#   1. installs the cross compiler, wine and GoogleTest's sources if missing;
#   2. cross-builds the program and the unit tests in build-windows/ and runs
#      the tests there with ctest, each one through wine;
#   3. runs the bundled example board with the Windows program and with a
#      Linux build of the same tree, and checks that the bulletins and the
#      user file are byte-identical, and the console log too but for its CR
#      LF line ends, also after a second Windows run that replaces the
#      bulletins of the first;
#   4. makes the zip with `make dist-windows`, unpacks it, checks what it
#      holds, and runs its example board as its READ-ME says, with its own
#      programs: the same bulletins again.
#
# Usage: tools/windows_test.sh        (from anywhere; exit status 0 = all good)
# JOBS sets the build's parallelism.
set -euo pipefail

source_dir="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="$source_dir/build-windows"
host_dir="$build_dir/host-linux"
jobs="${JOBS:-$(nproc 2> /dev/null || echo 2)}"

# --- 1. What the build needs -------------------------------------------------
need=""
for package in cmake make g++ g++-mingw-w64-x86-64-posix wine wine64 googletest unzip; do
  dpkg-query -W -f='${Status}' "$package" 2> /dev/null | grep -q "install ok installed" ||
    need="$need $package"
done
if [ -n "$need" ]; then
  echo "installing:$need"
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends $need
fi

# --- wine, quiet and on its own --------------------------------------------
# A prefix of our own, made afresh and removed at the end; no display, no
# debug chatter, and no offer to install Mono or Gecko.
WINEPREFIX="$(mktemp -d "${TMPDIR:-/tmp}/keldaran-wine.XXXXXX")"
export WINEPREFIX
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
wine_program="$(command -v wine64 || command -v wine)"
work_dir=""
finish() {
  # Stops only the wineserver of our own prefix.
  wineserver -k > /dev/null 2>&1 || true
  rm -rf "$WINEPREFIX"
  [ -n "$work_dir" ] && rm -rf "$work_dir"
}
trap finish EXIT
echo "== making a wine prefix in $WINEPREFIX"
"$wine_program" wineboot --init < /dev/null > /dev/null 2>&1
wineserver -w

# --- 2. Cross build and unit tests -------------------------------------------
echo "== building for Windows in $build_dir"
# KELDARAN_QUIET_BUILD (set by make test): no line per file built; the
# compiler's warnings and errors still show.
rule_messages=ON
if [ -n "${KELDARAN_QUIET_BUILD:-}" ]; then rule_messages=OFF; fi
cmake -S "$source_dir" -B "$build_dir" \
  -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$wine_program" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELDARAN_TESTS=ON -DCMAKE_RULE_MESSAGES=$rule_messages \
  > /dev/null
cmake --build "$build_dir" -j "$jobs"

echo "== unit tests under wine"
(cd "$build_dir" && ctest --output-on-failure -j "$jobs")

# --- 3. The example board, Windows against Linux -----------------------------
echo "== building the Linux reference in $host_dir"
cmake -S "$source_dir" -B "$host_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKELDARAN_TESTS=OFF -DCMAKE_RULE_MESSAGES=$rule_messages > /dev/null
cmake --build "$host_dir" -j "$jobs" --target keldaran make_user_file

echo "== the example board on both"
work_dir="$(mktemp -d "${TMPDIR:-/tmp}/keldaran-example.XXXXXX")"
for side in linux windows; do
  mkdir -p "$work_dir/$side/out"
  cp "$source_dir/examples/KELDARAN.CFG" "$work_dir/$side/"
done
"$host_dir/keldaran-make-userfile" "$source_dir/examples/callers.txt" "$work_dir/linux/out/CALLERS.DAT"
cp "$work_dir/linux/out/CALLERS.DAT" "$work_dir/windows/out/CALLERS.DAT"
# The Windows generator must make the very same user file.
(cd "$work_dir" && "$wine_program" "$build_dir/keldaran-make-userfile.exe" \
  "$source_dir/examples/callers.txt" CALLERS.DAT < /dev/null)

# Standard output is a file here, so both write the console's log form.
set +e
(cd "$work_dir/linux" && "$host_dir/keldaran" KELDARAN.CFG < /dev/null > console.log)
linux_status=$?
(cd "$work_dir/windows" && "$wine_program" "$build_dir/keldaran.exe" KELDARAN.CFG \
  < /dev/null > console.log)
windows_status=$?
set -e

failed=0
# check FILE [WINDOWS_DIR]: the Windows run's FILE (under WINDOWS_DIR,
# default the windows side) holds the Linux run's bytes.
check() {
  if cmp "$work_dir/linux/$1" "${2:-$work_dir/windows}/$1"; then
    echo "same: $1 ($(wc -c < "$work_dir/linux/$1") bytes)"
  else
    echo "DIFFERENT: $1"
    failed=1
  fi
}
# The Windows log is the Linux one with CR LF line ends.
check_log() {
  if sed 's/$/\r/' "$work_dir/linux/console.log" | cmp - "$1"; then
    echo "same but for CR LF: console.log ($(wc -c < "$1") bytes)"
  else
    echo "DIFFERENT: console.log, or not CR LF"
    failed=1
  fi
}
echo "exit status: linux $linux_status, windows $windows_status"
[ "$windows_status" -eq "$linux_status" ] || failed=1
for bulletin in DONORS.ANS DONORS.ASC DONORS.RIP; do check "out/$bulletin"; done
check_log "$work_dir/windows/console.log"
# A second run replaces bulletins that differ from what it writes
# (ReplaceFile rather than a plain move): the very same bytes again.
for bulletin in DONORS.ANS DONORS.ASC DONORS.RIP; do
  printf 'old bulletin\r\n' > "$work_dir/windows/out/$bulletin"
done
set +e
(cd "$work_dir/windows" && "$wine_program" "$build_dir/keldaran.exe" KELDARAN.CFG \
  < /dev/null > console.log)
windows_status=$?
set -e
echo "exit status of the second Windows run: $windows_status"
[ "$windows_status" -eq "$linux_status" ] || failed=1
for bulletin in DONORS.ANS DONORS.ASC DONORS.RIP; do check "out/$bulletin"; done
check_log "$work_dir/windows/console.log"
# A third run finds every bulletin as it would write it: it leaves them
# as they stand and says "unchanged".
set +e
(cd "$work_dir/windows" && "$wine_program" "$build_dir/keldaran.exe" -q KELDARAN.CFG \
  < /dev/null > /dev/null 2> unchanged.log)
windows_status=$?
set -e
echo "exit status of the third Windows run: $windows_status"
[ "$windows_status" -eq 0 ] || failed=1
if grep -q 'unchanged "out/DONORS.ANS", "out/DONORS.ASC", "out/DONORS.RIP"' \
  "$work_dir/windows/unchanged.log"; then
  echo "unchanged: the third run left every bulletin as it stood"
else
  echo "NOT UNCHANGED: $(cat "$work_dir/windows/unchanged.log")"
  failed=1
fi
for bulletin in DONORS.ANS DONORS.ASC DONORS.RIP; do check "out/$bulletin"; done
if cmp "$work_dir/linux/out/CALLERS.DAT" "$work_dir/CALLERS.DAT"; then
  echo "same: CALLERS.DAT from keldaran-make-userfile.exe"
else
  echo "DIFFERENT: CALLERS.DAT from keldaran-make-userfile.exe"
  failed=1
fi
# --list and --preview into a file: the Linux program's text, with CR LF,
# and the bulletins untouched.
for command in --list --preview; do
  set +e
  (cd "$work_dir/linux" && "$host_dir/keldaran" "$command" KELDARAN.CFG < /dev/null \
    > "shown$command.txt")
  (cd "$work_dir/windows" && "$wine_program" "$build_dir/keldaran.exe" "$command" KELDARAN.CFG \
    < /dev/null > "shown$command.txt")
  windows_status=$?
  set -e
  if [ "$windows_status" -eq 0 ] &&
    sed 's/$/\r/' "$work_dir/linux/shown$command.txt" | cmp - "$work_dir/windows/shown$command.txt"; then
    echo "same but for CR LF: keldaran $command ($(wc -c < "$work_dir/windows/shown$command.txt") bytes)"
  else
    echo "DIFFERENT: keldaran $command (status $windows_status)"
    failed=1
  fi
done
# The pictures of the bulletins, which the Windows program writes as SVG
# (there is no libpng for mingw-w64): the RIP scene's two pages and the
# ANSI and ASCII text screens, in the directory it runs in.
mkdir -p "$work_dir/windows/pictures"
set +e
(cd "$work_dir/windows/pictures" && "$wine_program" "$build_dir/keldaran.exe" --show --picture \
  ../out/DONORS.RIP ../out/DONORS.ANS ../out/DONORS.ASC < /dev/null > shown.txt)
windows_status=$?
set -e
pictures="$(cd "$work_dir/windows/pictures" && ls DONORS* | tr '\n' ' ')"
if [ "$windows_status" -eq 0 ] &&
  [ "$pictures" = "DONORS-page1.svg DONORS-page2.svg DONORS.ANS.svg DONORS.ASC.svg " ] &&
  head -c 5 "$work_dir/windows/pictures/DONORS-page1.svg" | grep -q "<svg"; then
  echo "pictures: $pictures"
else
  echo "PICTURES: status $windows_status, $pictures"
  failed=1
fi
for bulletin in DONORS.ANS DONORS.ASC DONORS.RIP; do check "out/$bulletin"; done
# Nothing temporary may be left beside the bulletins; the directory's lock
# file stays, as it does on Linux.
leftovers="$(cd "$work_dir/windows/out" && ls -A | grep -v -x -e CALLERS.DAT -e DONORS.ANS \
  -e DONORS.ASC -e DONORS.RIP -e .keldaran.lock || true)"
if [ -n "$leftovers" ]; then
  echo "LEFT BEHIND: $leftovers"
  failed=1
fi

# --- 4. The zip ---------------------------------------------------------------
echo "== make dist-windows"
zip_build="$source_dir/build-windows-zip"
zip_path="$(make -C "$source_dir" --no-print-directory dist-windows JOBS="$jobs" \
  WINDOWS_BUILD="$zip_build" | tail -n 1)"
echo "$zip_path"
case "$zip_path" in
  "$zip_build"/keldaran-*-windows-x64.zip) [ -f "$zip_path" ] || failed=1 ;;
  *) echo "make dist-windows did not end with the zip's path"; exit 1 ;;
esac
mkdir "$work_dir/zip"
unzip -q "$zip_path" -d "$work_dir/zip"
name="$(basename "$zip_path" .zip)"
top="$work_dir/zip/$name"
listing="$(cd "$work_dir/zip" && find . | LC_ALL=C sort | tr '\n' ' ')"
expected_listing="$(printf '%s\n' . "./$name" "./$name/KELDARAN.DOC" "./$name/KELDARAN-UTF8.TXT" \
  "./$name/LICENSE.TXT" "./$name/NOTICE.TXT" "./$name/NIGHTLY.BAT" "./$name/READ-ME.TXT" \
  "./$name/example" \
  "./$name/example/KELDARAN.CFG" \
  "./$name/example/callers.txt" "./$name/example/out" "./$name/keldaran-make-userfile.exe" \
  "./$name/keldaran.exe" | LC_ALL=C sort | tr '\n' ' ')"
if [ "$listing" = "$expected_listing" ]; then
  echo "the zip holds: $listing"
else
  echo "THE ZIP HOLDS: $listing"
  echo "  instead of: $expected_listing"
  failed=1
fi
# The manual as it is kept; every other text as its source with CR LF line
# ends, and nothing but CR LF.
if cmp "$source_dir/doc/KELDARAN.DOC" "$top/KELDARAN.DOC"; then
  echo "same: KELDARAN.DOC"
else
  echo "DIFFERENT: KELDARAN.DOC"
  failed=1
fi
for pair in doc/KELDARAN.DOC.utf8:KELDARAN-UTF8.TXT LICENSE:LICENSE.TXT NOTICE:NOTICE.TXT \
    examples/KELDARAN.CFG:example/KELDARAN.CFG examples/callers.txt:example/callers.txt; do
  if sed 's/$/\r/' "$source_dir/${pair%%:*}" | cmp - "$top/${pair#*:}"; then
    echo "same but for CR LF: ${pair#*:}"
  else
    echo "DIFFERENT, or not CR LF: ${pair#*:}"
    failed=1
  fi
done
if grep -q "^Keldaran for Windows" "$top/READ-ME.TXT" &&
  tr -d '\r' < "$top/READ-ME.TXT" | sed 's/$/\r/' | cmp -s - "$top/READ-ME.TXT"; then
  echo "READ-ME.TXT: CR LF text"
else
  echo "READ-ME.TXT: missing its title, or not CR LF"
  failed=1
fi
# The example board run as the READ-ME says, with the zip's own programs.
set +e
(cd "$top/example" && "$wine_program" ../keldaran-make-userfile.exe callers.txt \
  'out\CALLERS.DAT' < /dev/null && "$wine_program" ../keldaran.exe KELDARAN.CFG \
  < /dev/null > console.log 2> errors.log)
zip_status=$?
set -e
echo "exit status of the zip's example run: $zip_status"
[ "$zip_status" -eq "$linux_status" ] || failed=1
for file in out/CALLERS.DAT out/DONORS.ANS out/DONORS.ASC out/DONORS.RIP; do
  check "$file" "$top/example"
done
check_log "$top/example/console.log"
# The zip's NIGHTLY.BAT on a copy of the example board: a good night ends
# with ERRORLEVEL 0, a night without the user file with 1, and the log
# holds both.
cp -r "$top/example" "$work_dir/nightly-board"
board_path="Z:$(echo "$work_dir/nightly-board" | tr / '\\')"
set +e
(cd "$top" && "$wine_program" cmd /c NIGHTLY.BAT "$board_path" < /dev/null)
good_night=$?
rm "$work_dir/nightly-board/out/CALLERS.DAT"
(cd "$top" && "$wine_program" cmd /c NIGHTLY.BAT "$board_path" < /dev/null)
failed_night=$?
set -e
echo "NIGHTLY.BAT: status $good_night on a good night, $failed_night without the user file"
if [ "$good_night" -ne 0 ] || [ "$failed_night" -ne 1 ] ||
  ! grep -q "cannot open the user file" "$work_dir/nightly-board/KELDARAN.LOG" ||
  ! grep -q "donators listed" "$work_dir/nightly-board/KELDARAN.LOG"; then
  echo "NIGHTLY.BAT did not keep the log, or its status is not keldaran's"
  failed=1
fi
# The zip's generator reads a list on standard input, and refuses to write
# over a file that exists without --force, or over its own list under
# another spelling even with it.
set +e
(cd "$top/example" && "$wine_program" ../keldaran-make-userfile.exe - FROM-STDIN.DAT \
  < callers.txt > /dev/null 2>&1)
stdin_status=$?
(cd "$top/example" && "$wine_program" ../keldaran-make-userfile.exe callers.txt \
  'out\CALLERS.DAT' < /dev/null > /dev/null 2>&1)
exists_status=$?
(cd "$top/example" && "$wine_program" ../keldaran-make-userfile.exe --force callers.txt \
  '.\CALLERS.TXT' < /dev/null > /dev/null 2>&1)
own_status=$?
set -e
echo "generator: from standard input $stdin_status, over an existing file $exists_status," \
  "over its own list $own_status"
if [ "$stdin_status" -ne 0 ] || [ "$exists_status" -ne 1 ] || [ "$own_status" -ne 1 ]; then
  failed=1
fi
check out/CALLERS.DAT "$top/example"
cmp "$work_dir/linux/out/CALLERS.DAT" "$top/example/FROM-STDIN.DAT" || failed=1
sed 's/$/\r/' "$source_dir/examples/callers.txt" | cmp - "$top/example/callers.txt" || failed=1
# Standard error in a file gets CR LF line ends too.
if grep -q "^keldaran: 40 users read" "$top/example/errors.log" &&
  tr -d '\r' < "$top/example/errors.log" | sed 's/$/\r/' | cmp -s - "$top/example/errors.log"; then
  echo "standard error: CR LF text, with the summary"
else
  echo "STANDARD ERROR: not CR LF, or no summary"
  cat "$top/example/errors.log"
  failed=1
fi

if [ "$failed" -ne 0 ]; then
  echo "windows example: FAILED"
  exit 1
fi
echo "windows example: bulletins byte-identical to the Linux build's, from the build and the zip"
