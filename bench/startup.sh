#!/bin/sh
# Times a run of the example board (40 records, all three bulletins
# replaced) with this tree and with an older commit, and counts the system
# calls and instructions of one run of each: what a small board costs is
# mostly the work before and after the scan (signals, locks, the commit
# record, the checks of the paths), not the scan itself.
#
#   bench/startup.sh [WORK_DIR]
#
# BASELINE_COMMIT (default 890b3ba) is unpacked with git archive into
# WORK_DIR/baseline (default WORK_DIR is $TMPDIR/keldaran-startup); both
# trees are built there as Release builds. Both run the same board, in
# WORK_DIR/board, in turn: ROUNDS hyperfine rounds (default 6) of RUNS runs
# each (default 30) after WARMUP runs (default 5), the version that goes
# first taking turns, so that a change in the machine's load falls on both
# alike. The screen goes to /dev/null (neither build is given -q, which the
# older one may not know). Before every run a byte is added to each of the
# three bulletins, so that every run replaces all three (a run that finds a
# bulletin as it would write it leaves it as it stands); UNCHANGED=1 times
# instead the run that finds all three unchanged, as a second run of the
# same board does. Then one run of each under `strace -f -c` (the calls by
# name, side by side) and, where valgrind is installed, under callgrind
# (instructions, which the machine's load does not change), each after the
# same preparation.
# Needs git, cmake, hyperfine, strace and python3; the traces of one run of
# each are kept in WORK_DIR as this.trace and baseline.trace, for a diff.
set -eu

source_dir=$(cd "$(dirname "$0")/.." && pwd)
work_dir=${1:-${TMPDIR:-/tmp}/keldaran-startup}
commit=${BASELINE_COMMIT:-890b3ba}
rounds=${ROUNDS:-6}
runs=${RUNS:-30}
warmup=${WARMUP:-5}
jobs=${JOBS:-5}
unchanged=${UNCHANGED:-0}

for tool in git cmake hyperfine strace python3; do
  command -v "$tool" >/dev/null 2>&1 || {
    echo "bench/startup.sh: $tool is missing" >&2
    exit 1
  }
done

mkdir -p "$work_dir"
work_dir=$(cd "$work_dir" && pwd)
rm -rf "$work_dir/baseline" "$work_dir/board"
mkdir -p "$work_dir/baseline"
git -C "$source_dir" archive "$commit" | tar -x -C "$work_dir/baseline"

echo "Building this tree and $commit (Release)..." >&2
for tree in this baseline; do
  src=$source_dir
  [ "$tree" = baseline ] && src=$work_dir/baseline
  cmake -S "$src" -B "$work_dir/$tree-build" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$work_dir/$tree-build" -j"$jobs" --target keldaran make_user_file >/dev/null
done
new=$work_dir/this-build/keldaran
old=$work_dir/baseline-build/keldaran

# The example board, its user file made from the example's callers; one
# run of each build first, so that both begin from the bulletins a run
# writes.
cp -R "$source_dir/examples" "$work_dir/board"
mkdir -p "$work_dir/board/out"
rm -f "$work_dir/board/out/"*
"$work_dir/this-build/keldaran-make-userfile" "$work_dir/board/callers.txt" \
  "$work_dir/board/out/CALLERS.DAT"
cd "$work_dir/board"
"$old" KELDARAN.CFG >/dev/null 2>&1
"$new" KELDARAN.CFG >/dev/null 2>&1
# What comes before each run: a byte more in each bulletin, so that the run
# replaces all three; nothing with UNCHANGED=1.
prepare=true
if [ "$unchanged" = 0 ]; then
  prepare="sh -c 'for f in out/DONORS.ANS out/DONORS.ASC out/DONORS.RIP; do printf x >> \$f; done'"
fi

echo "Timing (hyperfine, $rounds rounds of $runs runs)..." >&2
rm -f "$work_dir"/round-*.json
round=1
while [ "$round" -le "$rounds" ]; do
  first=$new second=$old
  [ $((round % 2)) = 0 ] && first=$old second=$new
  hyperfine -N --style none -w "$warmup" -r "$runs" --output=null --prepare "$prepare" \
    --export-json "$work_dir/round-$round.json" \
    "$first KELDARAN.CFG" "$second KELDARAN.CFG" >/dev/null
  round=$((round + 1))
done

echo "Counting system calls (strace -f)..." >&2
eval "$prepare"
strace -f -c -o "$work_dir/this.count" "$new" KELDARAN.CFG >/dev/null 2>&1
eval "$prepare"
strace -f -c -o "$work_dir/baseline.count" "$old" KELDARAN.CFG >/dev/null 2>&1
eval "$prepare"
strace -f -o "$work_dir/this.trace" "$new" KELDARAN.CFG >/dev/null 2>&1
eval "$prepare"
strace -f -o "$work_dir/baseline.trace" "$old" KELDARAN.CFG >/dev/null 2>&1

this_instructions= baseline_instructions=
if command -v valgrind >/dev/null 2>&1; then
  echo "Counting instructions (callgrind)..." >&2
  count() {
    eval "$prepare"
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$1" KELDARAN.CFG 2>&1 >/dev/null |
      sed -n 's/.*Collected : *//p'
  }
  this_instructions=$(count "$new")
  baseline_instructions=$(count "$old")
fi

python3 - "$work_dir" "$new" "$old" "$commit" "$this_instructions" "$baseline_instructions" \
  "$unchanged" <<'EOF'
import glob, json, statistics, sys

work_dir, new, old, commit, new_ins, old_ins, unchanged = sys.argv[1:8]
times = {}
rounds = []
for name in sorted(glob.glob(work_dir + "/round-*.json")):
    medians = {}
    for r in json.load(open(name))["results"]:
        program = r["command"].split()[0]
        times.setdefault(program, []).extend(r["times"])
        medians[program] = r["median"]
    rounds.append(medians[new] / medians[old])

def counts(name):
    calls = {}
    for line in open(name):
        fields = line.split()
        if len(fields) < 5 or not fields[0][0].isdigit() or fields[-1] == "total":
            continue
        # "% time, seconds, usecs/call, calls, [errors,] syscall"
        calls[fields[-1]] = int(fields[3])
    return calls

new_calls = counts(work_dir + "/this.count")
old_calls = counts(work_dir + "/baseline.count")
new_median = statistics.median(times[new])
old_median = statistics.median(times[old])
print("The example board (40 records, three bulletins %s), median of %d runs "
      "each in %d alternating rounds"
      % ("found unchanged" if unchanged == "1" else "replaced", len(times[new]), len(rounds)))
print()
print("| | this tree | %s | ratio |" % commit)
print("|---|---:|---:|---:|")
print("| wall time (median) | %.2f ms | %.2f ms | %.3f |"
      % (new_median * 1e3, old_median * 1e3, new_median / old_median))
print("| ratio of the medians, round by round | %s | | |"
      % ", ".join("%.3f" % r for r in rounds))
if new_ins and old_ins:
    n, o = int(new_ins.replace(",", "")), int(old_ins.replace(",", ""))
    print("| instructions (callgrind, user space) | %d | %d | %.3f |" % (n, o, n / o))
total_new, total_old = sum(new_calls.values()), sum(old_calls.values())
print("| system calls (strace -f -c) | %d | %d | %.3f |"
      % (total_new, total_old, total_new / total_old))
print()
print("| system call | this tree | %s | difference |" % commit)
print("|---|---:|---:|---:|")
for name in sorted(set(new_calls) | set(old_calls),
                   key=lambda c: (-(new_calls.get(c, 0) - old_calls.get(c, 0)), c)):
    a, b = new_calls.get(name, 0), old_calls.get(name, 0)
    print("| %s | %d | %d | %+d |" % (name, a, b, a - b))
EOF
