#!/bin/sh
# Times keldaran --preview and --list on a board of 100,000 donators against
# a run that writes the same bulletins, and runs the preview's
# micro-benchmarks (its picture and its drawing, in colour and as plain
# text). A benchmark to run by hand, not a timed test.
#
#   bench/preview.sh [BUILD_DIR [WORK_DIR]]
#
# BUILD_DIR (default build-bench) is configured as a Release build with the
# micro-benchmarks; WORK_DIR (default $TMPDIR/keldaran-preview-bench) gets
# the user file (31.5 MB) and the bulletins. RUNS=N sets the timed runs
# (default 10). Needs hyperfine (installed as root when missing).
set -eu

source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${1:-$source_dir/build-bench}
work_dir=${2:-${TMPDIR:-/tmp}/keldaran-preview-bench}
runs=${RUNS:-10}

if ! command -v hyperfine >/dev/null 2>&1; then
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
    apt-get install -y hyperfine >/dev/null
  else
    echo "bench/preview.sh: hyperfine is missing (Debian package hyperfine)" >&2
    exit 1
  fi
fi

cmake -S "$source_dir" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DKELDARAN_BENCH=ON >/dev/null
cmake --build "$build_dir" -j8 --target keldaran make_user_file keldaran_micro_bench >/dev/null
build_dir=$(cd "$build_dir" && pwd)
mkdir -p "$work_dir/out"
cd "$work_dir"

# Ten donators repeated: 100,000 records, every one listed.
cat >donators10.txt <<'LIST'
Alice Archer|10|25
Bob Baker the Second of Mars|10|3
Carla Castillo|10|1
E|10|1
Gwen Gallagher-Smythe|10|9
Hector Huerta|10|2
Abcdefghijklmnopqrstuvwxyz1234|10|4
Ingrid|10|8
Jamal Jefferson|10|5
Kim|10|6
LIST
"$build_dir/keldaran-make-userfile" --force --repeat 10000 donators10.txt out/USERS.DAT
sed -e 's|^out/CALLERS.DAT$|out/USERS.DAT|' "$source_dir/examples/KELDARAN.CFG" >KELDARAN.CFG

keldaran=$build_dir/keldaran
"$keldaran" -q KELDARAN.CFG
echo "ANSI bulletin: $(wc -c <out/DONORS.ANS) bytes; --preview: $("$keldaran" --preview KELDARAN.CFG | wc -c) bytes of text"
hyperfine --warmup 2 --runs "$runs" -N \
  "$keldaran -q KELDARAN.CFG" \
  "$keldaran --list KELDARAN.CFG" \
  "$keldaran --preview KELDARAN.CFG" \
  "$keldaran --preview=ansi KELDARAN.CFG" \
  "$keldaran --show out/DONORS.ANS out/DONORS.ASC" 2>&1 | sed -e "s|$build_dir/||g" >/dev/stdout
/usr/bin/time -f "--preview: %M kB at most resident" "$keldaran" --preview KELDARAN.CFG >/dev/null
"$build_dir/keldaran_micro_bench" --benchmark_filter=Preview
