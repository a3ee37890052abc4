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

cmake -S "$source_dir" -B "$build_dir" -DKELDARAN_SANITIZE=ON -DKELDARAN_REQUIRE_TESTS=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build_dir" -j "$jobs"
cd "$build_dir"
ctest -j "$jobs" --output-on-failure
