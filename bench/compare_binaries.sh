#!/usr/bin/env bash
# Times two builds of the program side by side on every data set of
# bench/configs: each run of A is followed by a run of B (interleaved
# pairs), and the median of the pairs' CPU-time ratios B/A is printed per
# data set, with both medians. Extra arguments go to both runs (e.g. run -j 1).
# Usage: bench/compare_binaries.sh A_BINARY B_BINARY [PAIRS] [DATA_DIR] [-- ARGS...]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
a=$(realpath "$1")
b=$(realpath "$2")
pairs=${3:-5}
data=$(realpath "${4:-$here/../../shared/data}")
shift $(( $# < 4 ? $# : 4 ))
[ "${1:-}" = "--" ] && shift
args=("$@")

median() { sort -g | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2}'; }

# CPU seconds (user + system) of one run of binary $1 in folder $2.
cpu_of() {
  (cd "$2" && /usr/bin/time -f '%U %S' -o time.out "$1" "${args[@]}" > /dev/null 2>&1)
  awk '{print $1 + $2}' "$2/time.out"
}

printf '%-14s %10s %10s %10s\n' "data set" "A cpu s" "B cpu s" "B/A"
for config in "$here"/configs/*.txt; do
  name=$(basename "$config" .txt)
  [ -f "$data/$name.txt" ] || continue
  run=$(mktemp -d)
  cp "$config" "$run/configSample.txt"
  ln -s "$data/$name.txt" "$run/$name.txt"
  : > "$run/a" ; : > "$run/b" ; : > "$run/r"
  for _ in $(seq "$pairs"); do
    ta=$(cpu_of "$a" "$run")
    tb=$(cpu_of "$b" "$run")
    echo "$ta" >> "$run/a"; echo "$tb" >> "$run/b"
    awk -v x="$ta" -v y="$tb" 'BEGIN {print (x > 0) ? y / x : 1}' >> "$run/r"
  done
  printf '%-14s %10s %10s %10.3f\n' "$name" "$(median < "$run/a")" "$(median < "$run/b")" "$(median < "$run/r")"
  rm -rf "$run"
done
