#!/usr/bin/env bash
# Times whole runs of two builds of the program, A then B, in interleaved
# pairs on the first LINES transactions of one data file (K 10, D 5, sigma
# 0.1, batches of R, a window of WINDOW batches, sizes 1 to SIZES), and prints
# the medians of their wall and CPU seconds and the median of the pairs' B/A
# ratios. With `--peer PROGRAM ARGS...`, each pair is followed by one run of
# that program (the word FIMI in ARGS stands for the same transactions with
# each line's leading length dropped) and the ratios of A and B to its wall
# time are printed too. Extra program arguments (e.g. run -j 1) go in ARGS.
# Usage: bench/whole_run_pairs.sh A B DATA_FILE LINES NUM_ITEM SIZES R WINDOW PAIRS [ARGS...] [--peer PROGRAM ARGS...]
set -euo pipefail

a=$(realpath "$1")
b=$(realpath "$2")
data=$(realpath "$3")
lines=$4 numItem=$5 sizes=$6 r=$7 window=$8 pairs=$9
shift 9
args=()
while [ $# -gt 0 ] && [ "$1" != "--peer" ]; do args+=("$1"); shift; done
peer=()
if [ "${1:-}" = "--peer" ]; then shift; peer=("$@"); fi

run=$(mktemp -d)
trap 'rm -rf "$run"' EXIT
head -n "$lines" "$data" > "$run/win.txt"
cut -d' ' -f2- "$run/win.txt" > "$run/win.fimi"
longest=$(awk '$1 > m {m = $1} END {print m}' "$run/win.txt")
n=$(wc -l < "$run/win.txt")
printf '10 %s 0.01 %s %s 0.5\nwin.txt tree.txt out.txt\n5\n%s\n%s\n0.1\n%s\n%s\n' \
  "$sizes" "$numItem" "$n" "$longest" "$n" "$r" "$window" > "$run/configSample.txt"
for k in "${!peer[@]}"; do [ "${peer[$k]}" = "FIMI" ] && peer[$k]="$run/win.fimi"; done

median() { sort -g | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2}'; }
ratio() { awk -v x="$1" -v y="$2" 'BEGIN {printf "%.4f\n", (x > 0) ? y / x : 1}'; }

# "wall cpu" seconds of one run of the command in the run folder.
timed() {
  (cd "$run" && /usr/bin/time -f '%e %U %S' -o time.out "$@" > /dev/null 2>&1) || true
  awk '{print $1, $2 + $3}' "$run/time.out"
}

for _ in $(seq "$pairs"); do
  read -r wa ca < <(timed "$a" "${args[@]}")
  read -r wb cb < <(timed "$b" "${args[@]}")
  echo "$wa" >> "$run/wa"; echo "$ca" >> "$run/ca"; echo "$wb" >> "$run/wb"; echo "$cb" >> "$run/cb"
  ratio "$wa" "$wb" >> "$run/rw"; ratio "$ca" "$cb" >> "$run/rc"
  if [ ${#peer[@]} -gt 0 ]; then
    read -r wp _ < <(timed "${peer[@]}")
    ratio "$wp" "$wa" >> "$run/pa"; ratio "$wp" "$wb" >> "$run/pb"
  fi
done
printf 'A wall %s s, cpu %s s; B wall %s s, cpu %s s\n' "$(median < "$run/wa")" "$(median < "$run/ca")" \
  "$(median < "$run/wb")" "$(median < "$run/cb")"
printf 'B/A: wall %s, cpu %s (median of %s pairs)\n' "$(median < "$run/rw")" "$(median < "$run/rc")" "$pairs"
if [ ${#peer[@]} -gt 0 ]; then
  printf 'wall / peer: A %s, B %s\n' "$(median < "$run/pa")" "$(median < "$run/pb")"
fi
