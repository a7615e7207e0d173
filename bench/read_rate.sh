#!/usr/bin/env bash
# The stream rate of two builds on one long file: a data set of
# bench/configs repeated COPIES times (T10I4D100K ten times: 1 M
# transactions), read whole as a stream of batches of R = 10000 under a
# window of 10, sizes 1-3, on every core. PAIRS interleaved pairs (A, then B);
# per build the medians of the run's stream rate (its record's
# stream.transactions_per_s: the check of the file, the batches and their
# window updates), of its stream wall and CPU seconds, of its reference
# run's wall seconds (which overlap the stream's where the reference run
# mines beside it) and of the whole process's wall seconds, then the medians
# of the pairs' rate ratios and whole-run wall ratios B/A.
# Extra arguments go to both runs (e.g. -j 4).
# Usage: bench/read_rate.sh A_BINARY B_BINARY [PAIRS] [COPIES] [DATA_DIR] [NAME] [-- ARGS...]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
positional=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do positional+=("$1"); shift; done
[ "${1:-}" = "--" ] && shift
args=("$@")
a=$(realpath "${positional[0]}")
b=$(realpath "${positional[1]}")
pairs=${positional[2]:-5}
copies=${positional[3]:-10}
data=$(realpath "${positional[4]:-$here/../../shared/data}")
name=${positional[5]:-T10I4D100K}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for ((i = 0; i < copies; ++i)); do cat "$data/$name.txt"; done > "$work/data.txt"
read -r -d "" -a tokens < "$here/configs/$name.txt" || true
transactions=$(( tokens[4] * copies ))
printf '%s 3 0.01 %s %s 0.5\ndata.txt tree.txt out.txt\n5\n%s\n%s\n0.1\n10000\n10\n' \
  "${tokens[0]}" "${tokens[3]}" "$transactions" "${tokens[10]}" "$transactions" > "$work/configSample.txt"

median() { sort -g | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2}'; }
now() { date +%s.%N; }

# One run of binary $1; appends "rate stream_wall stream_cpu reference_wall
# whole_wall" to $2.
run_one() {
  local start
  start=$(now)
  (cd "$work" && "$1" run --json run.json --no-progress "${args[@]}" > /dev/null)
  local wall
  wall=$(echo "$(now) - $start" | bc -l)
  jq -r --arg wall "$wall" \
    '"\(.stream.transactions_per_s) \(.stream.wall_s) \(.stream.cpu_user_s + .stream.cpu_system_s) \(.reference.wall_s) \($wall)"' \
    "$work/run.json" >> "$2"
}

: > "$work/a.txt"; : > "$work/b.txt"; : > "$work/ratio.txt"; : > "$work/wall_ratio.txt"
for ((i = 1; i <= pairs; ++i)); do
  run_one "$a" "$work/a.txt"
  run_one "$b" "$work/b.txt"
  paste -d ' ' <(tail -n 1 "$work/a.txt") <(tail -n 1 "$work/b.txt") | awk '{print $6 / $1}' >> "$work/ratio.txt"
  paste -d ' ' <(tail -n 1 "$work/a.txt") <(tail -n 1 "$work/b.txt") | awk '{print $10 / $5}' >> "$work/wall_ratio.txt"
done
echo "$transactions transactions of $name, R 10000, window 10, sizes 1-3, $(nproc) cores, $pairs pairs"
printf '%-6s %14s %12s %12s %12s %12s\n' build "tx/s" "stream wall" "stream cpu" "ref wall" "run wall"
for side in a b; do
  printf '%-6s' "$side"
  for column in 1 2 3 4 5; do printf ' %12.3f' "$(cut -d ' ' -f "$column" "$work/$side.txt" | median)"; done
  echo
done
echo "rate B/A (median of pairs): $(median < "$work/ratio.txt")"
echo "run wall B/A (median of pairs): $(median < "$work/wall_ratio.txt")"
