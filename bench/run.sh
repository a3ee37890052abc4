#!/bin/sh
# Times a run of keldaran against `cat USERS.DAT > /dev/null` on the same
# user file, and prints the ratios of the medians, the peak memory and the
# figures of a run on a terminal (tmux, 80 x 25) against one whose output
# goes to a file. Then runs the micro-benchmarks.
#
#   bench/run.sh [BUILD_DIR [WORK_DIR]]
#
# BUILD_DIR (default build-bench in the source tree) is configured as a
# Release build with the micro-benchmarks; WORK_DIR (default
# $TMPDIR/keldaran-bench) receives the user files (about 316 MB), the
# configurations and the bulletins. RUNS=N sets the timed runs per case
# (default 20). BASELINE=DIR names the source tree of another version (say
# one made with `git archive main | tar -x -C DIR`): it is built in
# WORK_DIR/baseline-build, its scan and its run with all three bulletins are
# timed in the same hyperfine rounds as this tree's, and its micro-benchmarks
# after this tree's. Needs hyperfine, GNU time, tmux and python3; as root the
# missing Debian packages are installed.
set -eu

source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${1:-$source_dir/build-bench}
work_dir=${2:-${TMPDIR:-/tmp}/keldaran-bench}
runs=${RUNS:-20}

need() {
  command -v "$1" >/dev/null 2>&1 && return 0
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
    apt-get install -y "$2" >/dev/null
  else
    echo "bench/run.sh: $1 is missing (Debian package $2)" >&2
    exit 1
  fi
}
need hyperfine hyperfine
[ -x /usr/bin/time ] || need /usr/bin/time time
need tmux tmux
need python3 python3

cmake -S "$source_dir" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DKELDARAN_BENCH=ON >/dev/null
cmake --build "$build_dir" -j8 --target keldaran make_user_file keldaran_micro_bench >/dev/null
# The rest runs in WORK_DIR.
build_dir=$(cd "$build_dir" && pwd)
keldaran=$build_dir/keldaran
baseline=
if [ -n "${BASELINE:-}" ]; then
  baseline_dir=$work_dir/baseline-build
  cmake -S "$BASELINE" -B "$baseline_dir" -DCMAKE_BUILD_TYPE=Release -DKELDARAN_BENCH=ON >/dev/null
  cmake --build "$baseline_dir" -j8 --target keldaran keldaran_micro_bench >/dev/null
  baseline=$baseline_dir/keldaran
fi

mkdir -p "$work_dir"
cd "$work_dir"

# Ten callers, one of them a donator; names of 1 to 28 characters.
cat >callers10.txt <<'EOF'
Alice Archer|10|25
Bob Baker the Second of Mars|10|0
Carla Castillo|10|0
Dmitri Dvorak|10|0
E|10|0
Frank Fitzgerald|10|0
Gwen Gallagher-Smythe|10|0
Hector Huerta|10|0
Ingrid Isaksen|10|0
Jamal Jefferson|10|0
EOF
"$build_dir/keldaran-make-userfile" --force --repeat 100 callers10.txt users-1k.dat
"$build_dir/keldaran-make-userfile" --force --repeat 100000 callers10.txt users-1m.dat

# The example board's configuration with the user file and the bulletin
# paths replaced: the 3rd value is the user file, the 4th to 6th the ANSI,
# ASCII and RIP bulletins (every line not starting with ";" is a value).
make_config() {  # NAME USERS BULLETINS(none|all)
  awk -v users="$work_dir/$2" -v mode="$3" -v dir="$work_dir" -v name="$1" '
    /^;/ { print; next }
    { n++ }
    n == 3 { print users; next }
    n == 4 { print (mode == "none" ? "NONE" : dir "/" name ".ans"); next }
    n == 5 { print (mode == "none" ? "NONE" : dir "/" name ".asc"); next }
    n == 6 { print (mode == "none" ? "NONE" : dir "/" name ".rip"); next }
    { print }' "$source_dir/examples/KELDARAN.CFG" >"$1.cfg"
}
make_config scan-1k users-1k.dat none
make_config scan-1m users-1m.dat none
make_config all-1k users-1k.dat all
make_config all-1m users-1m.dat all

# Warm the page cache.
cat users-1m.dat >/dev/null

echo "Timing (hyperfine, $runs runs each, medians)..." >&2
hyperfine -N --style none -w 3 -r "$runs" --output=null --export-json cat.json \
  "cat users-1m.dat" >/dev/null
if [ -n "$baseline" ]; then
  # Both versions in five rounds of hyperfine, a fifth of the runs each, the
  # version that goes first taking turns, so that a change in the machine's
  # load falls on both alike.
  rm -f file-*.json
  per_round=$(((runs + 4) / 5))
  for round in 1 2 3 4 5; do
    first=$keldaran second=$baseline
    [ $((round % 2)) = 0 ] && first=$baseline second=$keldaran
    hyperfine -N --style none -w 3 -r "$per_round" --output="$work_dir/console.log" \
      --export-json "file-$round.json" "$first scan-1m.cfg" "$second scan-1m.cfg" \
      "$first all-1m.cfg" "$second all-1m.cfg" >/dev/null
  done
else
  hyperfine -N --style none -w 3 -r "$runs" --output="$work_dir/console.log" \
    --export-json file-1.json "$keldaran scan-1m.cfg" "$keldaran all-1m.cfg" >/dev/null
fi

echo "Peak memory (/usr/bin/time -v)..." >&2
for case in scan-1k scan-1m all-1k all-1m; do
  /usr/bin/time -v "$keldaran" "$case.cfg" 2>"$case.time" >console.log
  sed -n 's/.*Maximum resident set size (kbytes): //p' "$case.time" >"$case.rss"
done

echo "Terminal (tmux, 80 x 25)..." >&2
# The same timing inside a detached 80 x 25 tmux session: output to the
# pane's terminal, then to a file, in one session; then one more run whose
# progress line is sampled while it moves and whose last screen is kept.
socket=keldaran-bench-$$
cat >tmux-inner.sh <<EOF
#!/bin/sh
cd "$work_dir"
hyperfine -N --style none -w 3 -r $runs --output=inherit --export-json tty.json \
  "$keldaran all-1m.cfg" >/dev/null 2>&1
hyperfine -N --style none -w 3 -r $runs --output="$work_dir/console.log" \
  --export-json tty-file.json "$keldaran all-1m.cfg" >/dev/null 2>&1
clear
tmux -L $socket wait-for -S timed
tmux -L $socket wait-for go
$keldaran all-1m.cfg
tmux -L $socket wait-for -S done
sleep 60
EOF
chmod +x tmux-inner.sh
tmux -L "$socket" new-session -d -x 80 -y 25 -s bench "$work_dir/tmux-inner.sh"
tmux -L "$socket" wait-for timed
: >progress-samples.txt
rm -f progress-done
# Row 13 while the run goes on, until the run has signalled its end.
(tmux -L "$socket" wait-for done; touch progress-done) &
tmux -L "$socket" wait-for -S go
while [ ! -e progress-done ]; do
  tmux -L "$socket" capture-pane -p -t bench | sed -n 13p >>progress-samples.txt
done
wait
tmux -L "$socket" capture-pane -p -t bench >tty-screen.txt
tmux -L "$socket" kill-session -t bench
# The server has gone with its only session; its socket file stays behind.
rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$socket"

python3 - "$runs" "$keldaran" "$baseline" <<'EOF'
import glob, json, re, statistics, sys

def medians(name):
    return {r["command"]: r["median"] for r in json.load(open(name))["results"]}

# The runs to a file, over every round: each command's times, and its mean
# processor time (user + system) per run.
times, cpu = {}, {}
for name in sorted(glob.glob("file-*.json")):
    for r in json.load(open(name))["results"]:
        times.setdefault(r["command"], []).extend(r["times"])
        cpu.setdefault(r["command"], []).extend([r["user"] + r["system"]] * len(r["times"]))

runs, keldaran, baseline = sys.argv[1], sys.argv[2], sys.argv[3]
cat = medians("cat.json")["cat users-1m.dat"]
scan = statistics.median(times[keldaran + " scan-1m.cfg"])
full = statistics.median(times[keldaran + " all-1m.cfg"])
tty = list(medians("tty.json").values())[0]
tty_file = list(medians("tty-file.json").values())[0]
rss = {c: int(open(c + ".rss").read()) for c in ("scan-1k", "scan-1m", "all-1k", "all-1m")}

print("1,000,000 records (315 MB, page cache warm), 100,000 donators; "
      "median of %s runs; output to a file" % runs)
print()
print("| case | median | ratio | target |")
print("|---|---:|---:|---:|")
print("| cat users-1m.dat > /dev/null | %.1f ms | 1.00 x cat | |" % (cat * 1e3))
print("| scan only (bulletins NONE) | %.1f ms | %.2f x cat | <= 1.5 |" % (scan * 1e3, scan / cat))
print("| all three bulletins | %.1f ms | %.2f x cat | <= 3 |" % (full * 1e3, full / cat))
print("| all three, on tmux 80x25 | %.1f ms | %.2f x the same run to a file (%.1f ms) | <= 1.2 |"
      % (tty * 1e3, tty / tty_file, tty_file * 1e3))
print()
print("| peak memory (max RSS) | 1,000 records | 1,000,000 records | difference |")
print("|---|---:|---:|---:|")
for case, label in (("scan", "scan only"), ("all", "all three bulletins")):
    small, large = rss[case + "-1k"], rss[case + "-1m"]
    print("| %s | %d KiB | %d KiB | %+d KiB |" % (label, small, large, large - small))
print()
seen = []
for line in open("progress-samples.txt"):
    m = re.search(r"Checking User (\d+)", line)
    if m and (not seen or seen[-1] != m.group(1)):
        seen.append(m.group(1))
print("progress line on the terminal while it ran: %d different numbers seen, %s"
      % (len(seen), ", ".join(seen[:8]) + (", ..." if len(seen) > 8 else "")))
last = [l.rstrip() for l in open("tty-screen.txt") if "Checking User" in l]
print("final progress line: %s" % (last[0].strip() if last else "(not found)"))
if baseline:
    print()
    print("side by side with the baseline, in the same five rounds (median of %d runs "
          "each; mean processor time, user + system)" % len(times[keldaran + " scan-1m.cfg"]))
    print()
    print("| case | this tree | baseline | ratio | CPU, this tree | CPU, baseline |")
    print("|---|---:|---:|---:|---:|---:|")
    for case, label in (("scan-1m", "scan only"), ("all-1m", "all three bulletins")):
        new, old = keldaran + " " + case + ".cfg", baseline + " " + case + ".cfg"
        new_median, old_median = statistics.median(times[new]), statistics.median(times[old])
        print("| %s | %.1f ms | %.1f ms | %.2f | %.1f ms | %.1f ms |"
              % (label, new_median * 1e3, old_median * 1e3, new_median / old_median,
                 statistics.mean(cpu[new]) * 1e3, statistics.mean(cpu[old]) * 1e3))
EOF

echo
echo "Micro-benchmarks (Google Benchmark):"
"$build_dir/keldaran_micro_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  2>/dev/null | grep -E "^Benchmark|^-|_median"
if [ -n "$baseline" ]; then
  echo
  echo "Micro-benchmarks of the baseline:"
  "$baseline_dir/keldaran_micro_bench" --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true 2>/dev/null | grep -E "^Benchmark|^-|_median"
fi
