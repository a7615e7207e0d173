#!/usr/bin/env bash
# Times the reference run (the final window mined directly) of two builds,
# A then B, in interleaved pairs on one window: the last LINES transactions
# of a data file, one batch of LINES, K 10, sizes 1 to SIZES, at -j 1. The
# figure is the reference thread's own CPU (the BOMO section of time.txt),
# so the stream before it does not count. Prints both medians and the median
# of the pairs' B/A ratios.
# Usage: bench/reference_cpu_pairs.sh A B DATA_FILE LINES NUM_ITEM [SIZES] [PAIRS]
# e.g.   bench/reference_cpu_pairs.sh OLD/skarnel build/skarnel ../shared/data/accidents10k.txt 10000 310
set -euo pipefail

a=$(realpath "$1")
b=$(realpath "$2")
data=$(realpath "$3")
lines=$4 numItem=$5 sizes=${6:-3} pairs=${7:-5}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
grep -v '^[[:space:]]*$' "$data" | tail -n "$lines" > "$work/win.txt"
longest=$(awk '{if ($1 > m) m = $1} END {print m}' "$work/win.txt")
n=$(wc -l < "$work/win.txt")
printf '10 %s 0.01 %s %s 0.5\nwin.txt tree.txt out.txt\n5\n%s\n%s\n0.1\n%s\n1\n' \
  "$sizes" "$numItem" "$n" "$longest" "$n" "$n" > "$work/configSample.txt"

median() { sort -g | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2}'; }

# CPU seconds of the reference run of binary $1 (user + system of the BOMO section).
reference_cpu() {
  (cd "$work" && "$1" run -j 1 > /dev/null 2>&1)
  sed -n '/^BOMO/,$p' "$work/time.txt" | awk '/time :/ {s += $4} END {printf "%.6f\n", s}'
}

: > "$work/a" && : > "$work/b" && : > "$work/r"
for _ in $(seq "$pairs"); do
  ta=$(reference_cpu "$a")
  tb=$(reference_cpu "$b")
  echo "$ta" >> "$work/a"
  echo "$tb" >> "$work/b"
  awk -v x="$ta" -v y="$tb" 'BEGIN {print (x > 0) ? y / x : 0}' >> "$work/r"
done
printf '%-28s %12s %12s %8s\n' "window" "A cpu s" "B cpu s" "B/A"
printf '%-28s %12s %12s %8.3f\n' "$(basename "$data") last $lines" "$(median < "$work/a")" "$(median < "$work/b")" \
  "$(median < "$work/r")"
