#!/usr/bin/env bash
# The retail run whose size-4 store holds millions of itemsets: sizes 1-4,
# R 4000, a window of 4 batches, K 10 (22 batches of retail.txt). Runs
# builds A and B of the program in interleaved pairs, each in a folder of
# its own, and prints per run the wall and CPU seconds and the maximum
# resident size, then the medians and the ratios B/A; it stops when the two
# builds write different debug.txt or outFile. Extra arguments go to both
# runs (default: -j 1).
# Usage: bench/retail_cliff.sh A_BINARY B_BINARY [PAIRS] [DATA_DIR] [-- ARGS...]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
a=$(realpath "$1")
b=$(realpath "$2")
pairs=${3:-3}
data=$(realpath "${4:-$here/../../shared/data}")
shift $(( $# < 4 ? $# : 4 ))
[ "${1:-}" = "--" ] && shift
args=("$@")
[ ${#args[@]} -gt 0 ] || args=(-j 1)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for side in A B; do
  mkdir "$work/$side"
  ln -s "$data/retail.txt" "$work/$side/retail.txt"
  printf '10 4 0.01 16470 88162 0.5\nretail.txt tree.txt out.txt\n5\n76\n88000\n0.1\n4000\n4\n' \
    > "$work/$side/configSample.txt"
done

median() { sort -g | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2}'; }

# One run of binary $1 in folder $2: appends "wall cpu maxrss_mib" to $2/runs.
run() {
  (cd "$2" && /usr/bin/time -f '%e %U %S %M' -o time.out "$1" run --no-progress "${args[@]}" > /dev/null 2>&1)
  awk '{printf "%.2f %.2f %.0f\n", $1, $2 + $3, $4 / 1024}' "$2/time.out" >> "$2/runs"
}

printf '%-6s %4s %10s %10s %12s\n' build pair "wall s" "cpu s" "maxrss MiB"
for ((p = 1; p <= pairs; ++p)); do
  run "$a" "$work/A"
  printf '%-6s %4d %10s %10s %12s\n' A "$p" $(tail -n 1 "$work/A/runs")
  run "$b" "$work/B"
  printf '%-6s %4d %10s %10s %12s\n' B "$p" $(tail -n 1 "$work/B/runs")
done
for f in debug.txt out.txt; do
  cmp -s "$work/A/$f" "$work/B/$f" || { echo "A and B wrote different $f" >&2; exit 1; }
done
for col in 1 2 3; do
  ma=$(awk -v c=$col '{print $c}' "$work/A/runs" | median)
  mb=$(awk -v c=$col '{print $c}' "$work/B/runs" | median)
  name=$(echo "wall_s cpu_s maxrss_MiB" | cut -d' ' -f$col)
  printf 'median %-11s A %10s  B %10s  B/A %.3f\n' "$name" "$ma" "$mb" "$(echo "$mb / $ma" | bc -l)"
done
