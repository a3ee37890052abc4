#!/bin/bash
# Times the run that writes all three bulletins, with their syncs and the
# commit, against `cat USERS.DAT > /dev/null`, on the file system of
# WORK_DIR (which should be a disk file system such as ext4, not tmpfs,
# where a sync costs nothing). Prints the medians and their ratios.
#
#   bench/commit.sh [BUILD_DIR [WORK_DIR [OTHER_KELDARAN ...]]]
#
# Any further programs are timed in the same hyperfine run, for a side by
# side comparison (an older build, say). RUNS=N sets the timed runs
# (default 30). Needs hyperfine and python3.
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$(realpath -m "${1:-$source_dir/build-bench}")
work_dir=$(realpath -m "${2:-${TMPDIR:-/tmp}/keldaran-bench}")
runs=${RUNS:-30}
others=("${@:3}")

cmake -S "$source_dir" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build_dir" -j8 --target keldaran make_user_file >/dev/null
mkdir -p "$work_dir"
cd "$work_dir"
echo "file system of $work_dir: $(stat -f -c %T .)"

printf '%s\n' "Alice Archer|10|25" "Bob Baker the Second of Mars|10|0" "Carla Castillo|10|0" \
  "Dmitri Dvorak|10|0" "E|10|0" "Frank Fitzgerald|10|0" "Gwen Gallagher-Smythe|10|0" \
  "Hector Huerta|10|0" "Ingrid Isaksen|10|0" "Jamal Jefferson|10|0" >callers10.txt
[ -f users-1m.dat ] || "$build_dir/keldaran-make-userfile" --repeat 100000 callers10.txt users-1m.dat
awk -v users="$work_dir/users-1m.dat" -v dir="$work_dir" '
  /^;/ { print; next }
  { n++ }
  n == 3 { print users; next }
  n == 4 { print dir "/commit.ans"; next }
  n == 5 { print dir "/commit.asc"; next }
  n == 6 { print dir "/commit.rip"; next }
  { print }' "$source_dir/examples/KELDARAN.CFG" >commit.cfg
cat users-1m.dat >/dev/null

commands=("cat users-1m.dat" "$build_dir/keldaran commit.cfg")
for other in "${others[@]}"; do commands+=("$(realpath "$other") commit.cfg"); done
hyperfine -N --style none -w 3 -r "$runs" --output=null --export-json commit.json \
  "${commands[@]}" >/dev/null
python3 - "$runs" <<'PY'
import json, sys
results = json.load(open("commit.json"))["results"]
cat = results[0]["median"]
print("1,000,000 records (315 MB, page cache warm), 100,000 donators, all three "
      "bulletins with their syncs; median of %s runs" % sys.argv[1])
print()
print("| command | median | ratio |")
print("|---|---:|---:|")
for r in results:
    print("| `%s` | %.1f ms | %.2f x cat |" % (r["command"], r["median"] * 1e3, r["median"] / cat))
PY
