#!/usr/bin/env bash
# The throughput of `skarnel stream` against `skarnel run` on the same
# transactions: RUNS interleaved pairs over one configuration of
# bench/configs/, each the whole stream of its data in batches of its R. The
# run's stream part (its record's stream.transactions_per_s) is set against the
# stream's last snapshot, and the wall time of both processes is shown (the
# run's includes its reference run and its logs). Needs jq.
# Usage: bench/stream_throughput.sh [BINARY] [DATA_DIR] [CONFIG_NAME] [RUNS] [OPTION ...]
# Options after RUNS go to both, e.g. --set R=1000 -j 1.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
binary=$(realpath "${1:-$here/../build/skarnel}")
data=$(realpath "${2:-$here/../../shared/data}")
name=${3:-T10I4D100K}
runs=${4:-5}
shift $(( $# < 4 ? $# : 4 ))

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$here/configs/$name.txt" "$work/configSample.txt"
ln -s "$data/$name.txt" "$work/$name.txt"
read -r -d "" -a tokens < "$work/configSample.txt" || true
maxTransSize=${tokens[10]}
numTrans=${tokens[4]}

now() { date +%s.%N; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

: > "$work/run.tps"; : > "$work/stream.tps"; : > "$work/run.wall"; : > "$work/stream.wall"
for ((i = 1; i <= runs; ++i)); do
  start=$(now)
  (cd "$work" && "$binary" run --json run.json "$@" > /dev/null)
  echo "$(now) - $start" | bc -l >> "$work/run.wall"
  jq '.stream.transactions_per_s' "$work/run.json" >> "$work/run.tps"
  start=$(now)
  (cd "$work" && "$binary" stream -c configSample.txt --data "$name.txt" --set "maxTransSize=$maxTransSize" "$@" \
    > stream.ndjson)
  echo "$(now) - $start" | bc -l >> "$work/stream.wall"
  tail -n 2 "$work/stream.ndjson" | head -n 1 | jq '.transactions_per_s' >> "$work/stream.tps"
done

runTps=$(median < "$work/run.tps")
streamTps=$(median < "$work/stream.tps")
printf '%s, %s transactions in the file, %d interleaved pairs, options: %s\n' "$name" "$numTrans" "$runs" "${*:-none}"
printf '%-8s %18s %12s\n' "" "transactions/s" "wall s"
printf '%-8s %18.0f %12.3f\n' run "$runTps" "$(median < "$work/run.wall")"
printf '%-8s %18.0f %12.3f\n' stream "$streamTps" "$(median < "$work/stream.wall")"
printf 'run / stream transactions per second: %.3f\n' "$(echo "$runTps / $streamTps" | bc -l)"
