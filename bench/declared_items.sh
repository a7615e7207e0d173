#!/usr/bin/env bash
# A run that declares far more items than its data holds: NUM_ITEM declared
# over 20 transactions of 3 items (item 0 in each, two others spread over
# the ids), at K, so that fewer items occur than a batch miner's K and the
# size-1 results take in every declared item of support 0. Prints, per
# binary, the wall and CPU seconds and the peak resident memory of the run
# without arguments, in interleaved pairs when two binaries are given, and
# whether their outputs (stdout with the CPU times masked, debug.txt) are
# the same.
# Usage: bench/declared_items.sh [BINARY_A] [BINARY_B] [NUM_ITEM] [K] [PAIRS]
# (defaults: build/skarnel alone, 10000000 items, K 1000, one pair;
# NUM_ITEM at least 200000, which keeps the ids of a transaction apart).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
a=$(realpath "${1:-$here/../build/skarnel}")
b=${2:+$(realpath "$2")}
num_item=${3:-10000000}
k=${4:-1000}
pairs=${5:-1}
[ "$num_item" -ge 200000 ] || { echo "declared_items.sh: NUM_ITEM $num_item is below 200000" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for t in $(seq 0 19); do
  echo "3 0 $((1 + t * 499979 % (num_item - 1))) $((num_item - 1 - t * 7919))"
done > "$work/data.txt"
printf '%s 3 0.01 %s 20 0.5\ndata.txt tree.txt out.txt\n0\n3\n20\n1.9\n10\n2\n' "$k" "$num_item" \
  > "$work/configSample.txt"

# One run of binary $1 (label $2): its figures, its masked outputs kept.
run_once() {
  if ! (cd "$work" && /usr/bin/time -f '%e %U %S %M' -o time.out "$1" > stdout.txt 2>&1); then
    echo "declared_items.sh: the run of $1 failed; its last lines:" >&2
    tail -n 3 "$work/stdout.txt" >&2
    exit 1
  fi
  sed 's/time : [0-9.]*/time : -/' "$work/stdout.txt" > "$work/$2.stdout"
  mv "$work/debug.txt" "$work/$2.debug"
  awk -v who="$2" '{printf "%-3s %8.2f %8.2f %10.1f\n", who, $1, $2 + $3, $4 / 1024}' "$work/time.out"
}

printf '%-3s %8s %8s %10s\n' "" "wall s" "cpu s" "peak MiB"
for _ in $(seq "$pairs"); do
  run_once "$a" A
  [ -z "$b" ] || run_once "$b" B
done
if [ -n "$b" ]; then
  if cmp -s "$work/A.stdout" "$work/B.stdout" && cmp -s "$work/A.debug" "$work/B.debug"; then
    echo "outputs: the same"
  else
    echo "outputs: DIFFER"
  fi
fi
