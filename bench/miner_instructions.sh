#!/usr/bin/env bash
# Counts the instructions (callgrind) of one iteration of each chosen miner
# benchmark under two builds of bench/miner_bench, and prints both counts and
# their ratio B/A. Instruction counts do not move with the load of the
# machine, so one pair per case suffices. The window is read inside the
# count, the same for both builds.
# Usage: bench/miner_instructions.sh A_MINER_BENCH B_MINER_BENCH [FILTER...]
# (default filters: the retail and T10I4D100K windows of four batches, and one
# batch of the retail and kosarak36k whole runs under the batch floor, sizes
# 1-3, as each batch of those runs is mined).
# Compare builds of one configuration: with the Python module the core is
# compiled position-independent, which moves the counts by a few per cent.
set -euo pipefail

a=$(realpath "$1")
b=$(realpath "$2")
shift 2
filters=("$@")
[ ${#filters[@]} -gt 0 ] || filters=('retail.txt/w35200/expectedK3/K15000$' 'T10I4D100K.txt/w40000/expectedK4/K15000$'
  'retail.txt/w8800/expectedK3/K15000/batchFloor$' 'kosarak36k.txt/w3600/expectedK3/K15000/batchFloor$')
command -v valgrind > /dev/null || { echo "miner_instructions.sh: valgrind is not installed" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Instructions of one iteration of benchmark filter $2 under binary $1.
instructions_of() {
  # A minimal time makes the library stop after its first iteration.
  TMPDIR="$work" valgrind --tool=callgrind --callgrind-out-file="$work/cg.out" "$1" \
    --benchmark_filter="$2" --benchmark_min_time=0.000001 > "$work/log" 2>&1
  sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$work/log"
}

printf '%-45s %15s %15s %8s\n' "benchmark" "A instructions" "B instructions" "B/A"
for filter in "${filters[@]}"; do
  ia=$(instructions_of "$a" "$filter")
  ib=$(instructions_of "$b" "$filter")
  printf '%-45s %15s %15s %8.4f\n' "$filter" "$ia" "$ib" "$(awk -v x="$ia" -v y="$ib" 'BEGIN {print y / x}')"
done
