#!/usr/bin/env bash
# Times `skarnel stream` of two builds, A then B, and `skarnel run` of B on
# the same transactions, in interleaved triples: the configuration CONFIG
# (a configSample.txt) names its data file, which is looked for beside it;
# the stream takes the whole file in batches of the configuration's R. Prints
# the medians of the wall seconds, the median of the pairs' B/A stream
# ratios, and B's stream against the run. Extra arguments (e.g. -j 1) go to
# all three.
# Usage: bench/stream_pairs.sh A B CONFIG TRIPLES [ARGS...]
set -euo pipefail

a=$(realpath "$1")
b=$(realpath "$2")
config=$(realpath "$3")
triples=$4
shift 4

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$config" "$work/configSample.txt"
read -r -d "" -a tokens < "$work/configSample.txt" || true
dataName=${tokens[6]}
ln -s "$(dirname "$config")/$dataName" "$work/$dataName"

now() { date +%s.%N; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
timed() {  # seconds of one command in $work, its output dropped
  local start
  start=$(now)
  (cd "$work" && "$@" > /dev/null)
  echo "$(now) - $start" | bc -l
}

: > "$work/a.wall"; : > "$work/b.wall"; : > "$work/run.wall"; : > "$work/ratio"
for ((i = 1; i <= triples; ++i)); do
  ta=$(timed "$a" stream -c configSample.txt --data "$dataName" --set "maxTransSize=${tokens[10]}" "$@")
  tb=$(timed "$b" stream -c configSample.txt --data "$dataName" --set "maxTransSize=${tokens[10]}" "$@")
  tr=$(timed "$b" run "$@")
  echo "$ta" >> "$work/a.wall"; echo "$tb" >> "$work/b.wall"; echo "$tr" >> "$work/run.wall"
  echo "$tb / $ta" | bc -l >> "$work/ratio"
done

printf '%s, %d interleaved triples, %d cores, options: %s\n' "$dataName" "$triples" "$(nproc)" "${*:-none}"
printf 'stream A: %.3f s  stream B: %.3f s  run B: %.3f s (medians of wall)\n' \
  "$(median < "$work/a.wall")" "$(median < "$work/b.wall")" "$(median < "$work/run.wall")"
printf 'stream B / A: %.3f (median of the pairs)\n' "$(median < "$work/ratio")"
printf 'stream B / run B: %.3f\n' "$(echo "$(median < "$work/b.wall") / $(median < "$work/run.wall")" | bc -l)"
