#!/usr/bin/env bash
# Whole runs of one configuration at 1, 2, 4 threads and one per core: the
# median wall time of several runs each, the speed-up over one thread, and
# whether every output file is the same as with one thread.
# Usage: bench/thread_scaling.sh [BINARY] [DATA_DIR] [CONFIG_NAME] [RUNS] [RUN_OPTION ...]
#   CONFIG_NAME is a file name in bench/configs without .txt (default kosarak36k).
#   Options after RUNS go to every `skarnel run`, e.g. --set R=1000 --set noOfBatch=5.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
binary=$(realpath "${1:-$here/../build/skarnel}")
data=$(realpath "${2:-$here/../../shared/data}")
name=${3:-kosarak36k}
runs=${4:-5}
shift $(($# < 4 ? $# : 4))
options=("$@")
cores=$(nproc)

run=$(mktemp -d)
trap 'rm -rf "$run"' EXIT
cp "$here/configs/$name.txt" "$run/configSample.txt"
ln -s "$data/$name.txt" "$run/$name.txt"

# Median wall seconds of $runs runs with $1 threads; the outputs of the last
# run are kept under $run/out-$1 (CPU time lines masked).
median_wall() {
  local threads=$1 times=()
  for ((i = 0; i < runs; i++)); do
    ( cd "$run" && /usr/bin/time -f '%e' -o wall.txt "$binary" run --threads "$threads" "${options[@]}" > stdout.txt )
    times+=("$(cat "$run/wall.txt")")
  done
  mkdir -p "$run/out-$threads"
  sed -E 's/^(User|System) time : .*/\1 time : T/' "$run/stdout.txt" > "$run/out-$threads/stdout.txt"
  sed -E 's/^(User|System) time : .*/\1 time : T/' "$run/time.txt" > "$run/out-$threads/time.txt"
  cp "$run/debug.txt" "$run/out-$threads/debug.txt"
  printf '%s\n' "${times[@]}" | sort -g | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'
}

printf '%s%s on %d cores, median of %d runs\n' "$name" "${options[*]:+ (${options[*]})}" "$cores" "$runs"
printf '%8s %10s %9s %s\n' "threads" "wall s" "speed-up" "output"
one=$(median_wall 1)
printf '%8s %10s %9s %s\n' 1 "$one" "1.00" "reference"
for threads in 2 4 "$cores"; do
  wall=$(median_wall "$threads")
  same=same
  diff -r "$run/out-1" "$run/out-$threads" > /dev/null || same=DIFFERENT
  printf '%8s %10s %9.2f %s\n' "$threads" "$wall" "$(echo "$one / $wall" | bc -l)" "$same"
done
