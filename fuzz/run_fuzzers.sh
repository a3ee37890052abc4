#!/bin/sh
# Fuzzes every target for TIME seconds (default 60), all at once, each in
# the background with its own working corpus seeded from fuzz/corpus/.
#
#   fuzz/run_fuzzers.sh [TIME]
#
# Builds build-fuzz with clang++ and KELDARAN_FUZZ=ON first. Findings
# (crash-*, leak-*, timeout-*, oom-*) land in build-fuzz/findings/<target>/;
# each target's log is build-fuzz/findings/<target>.log. Exits 1 if any
# target found anything. Copy an input worth keeping into
# fuzz/corpus/<target>/ so that ctest replays it from then on.
set -eu

time_limit=${1:-60}
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir="$source_dir/build-fuzz"
targets="config_fuzzer scan_fuzzer run_fuzzer rip_scene_fuzzer picture_fuzzer"

CXX=${CXX:-clang++} cmake -S "$source_dir" -B "$build_dir" -DKELDARAN_FUZZ=ON \
  -DKELDARAN_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build_dir" -j "${JOBS:-8}" --target $targets

findings="$build_dir/findings"
mkdir -p "$findings"
pids=""
for target in $targets; do
  mkdir -p "$findings/$target" "$build_dir/corpus/$target"
  # The working corpus grows here; the committed seeds stay as they are.
  "$build_dir/$target" -max_total_time="$time_limit" -timeout=10 -rss_limit_mb=2048 \
    -max_len=65536 -print_final_stats=1 -artifact_prefix="$findings/$target/" \
    "$build_dir/corpus/$target" "$source_dir/fuzz/corpus/$target" \
    >"$findings/$target.log" 2>&1 &
  pids="$pids $!"
done

status=0
for pid in $pids; do
  wait "$pid" || status=1
done

for target in $targets; do
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$findings/$target.log")
  found=$(ls "$findings/$target" | wc -l)
  echo "$target: ${runs:-?} executions, $found findings"
  [ "$found" -eq 0 ] || status=1
done
exit $status
