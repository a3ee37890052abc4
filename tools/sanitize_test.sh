#!/bin/sh
# Builds the program and every test with AddressSanitizer and
# UndefinedBehaviorSanitizer in build-sanitize, and runs all of ctest there.
# Any sanitizer report aborts the process it happens in, so the test that
# ran it fails. Uses clang++ when it is installed, g++ otherwise; CXX
# overrides the choice.
set -eu

source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir="$source_dir/build-sanitize"
jobs=${JOBS:-8}

if [ -z "${CXX:-}" ]; then
  if command -v clang++ >/dev/null 2>&1; then CXX=clang++; else CXX=g++; fi
fi
export CXX

# A report must fail the run, never scroll past: stop at the first one, and
# make leaks count too.
export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"

# KELDARAN_QUIET_BUILD (set by make test): no configure report and no line
# per file built; the compiler's warnings and errors still show.
if [ -n "${KELDARAN_QUIET_BUILD:-}" ]; then
  cmake -S "$source_dir" -B "$build_dir" -DKELDARAN_SANITIZE=ON -DKELDARAN_REQUIRE_TESTS=ON \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_RULE_MESSAGES=OFF > /dev/null
else
  cmake -S "$source_dir" -B "$build_dir" -DKELDARAN_SANITIZE=ON -DKELDARAN_REQUIRE_TESTS=ON \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
echo "== building with AddressSanitizer and UndefinedBehaviorSanitizer in $build_dir"
cmake --build "$build_dir" -j "$jobs"
cd "$build_dir"
ctest -j "$jobs" --output-on-failure
