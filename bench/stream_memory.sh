#!/usr/bin/env bash
# Resident memory of `skarnel stream` on an endless source: a data set of
# the program's format sent over and over into its standard input, for
# BATCHES batches, then SIGTERM. Prints the resident size (VmRSS) every STEP
# batches, the time from SIGTERM to the end, and the end line: the memory
# should stay flat once the window has filled.
# Usage: bench/stream_memory.sh [BINARY] [DATA_FILE] [BATCHES] [STEP] [OPTION ...]
# Options after STEP go to the stream (default: --set numItem=119 --set R=800,
# the settings of examples/mushroom.txt).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
binary=$(realpath "${1:-$here/../build/skarnel}")
data=$(realpath "${2:-$here/../examples/mushroom.txt}")
batches=${3:-400}
step=${4:-50}
shift $(( $# < 4 ? $# : 4 ))
options=("$@")
[ ${#options[@]} -gt 0 ] || options=(--set numItem=119 --set R=800)

work=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
"$binary" stream "${options[@]}" --snapshots "$work/out.ndjson" < <(while cat "$data"; do :; done) &
pid=$!

lines() { [ -f "$work/out.ndjson" ] && wc -l < "$work/out.ndjson" || echo 0; }
printf '%8s %12s\n' batch "VmRSS MiB"
for ((b = step; b <= batches; b += step)); do
  while [ "$(lines)" -lt "$b" ]; do sleep 0.05; done
  rss=$(awk '/^VmRSS/ { print $2 }' "/proc/$pid/status")
  printf '%8d %12.1f\n' "$b" "$(echo "$rss / 1024" | bc -l)"
done
sent=$(date +%s.%N)
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
printf 'SIGTERM answered in %.3f s, status %d\n' "$(echo "$(date +%s.%N) - $sent" | bc -l)" "$status"
tail -n 1 "$work/out.ndjson"
