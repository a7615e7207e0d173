#!/usr/bin/env bash
# Counts, under valgrind's cache simulation, the instructions and the data
# cache misses (first level and second level) of one whole run of two builds of
# the program, A then B, in a run folder (one that runs as it stands, e.g.
# written by `skarnel import`), and prints both and their ratios B/A. Where a
# change saves cache misses rather than instructions (a layout that keeps
# what a pass reads side by side), the miss counts may show it, and none of
# the counts moves with the load of the machine: one run of each suffices.
# The simulation has no prefetcher and no overlap of misses: a layout that
# turns a chain of dependent misses into a run read in order can save time
# with as many misses as before, which only the times (whole_run_pairs.sh)
# show.
# The simulated last level is one core's second level, L2 (default 512 KiB,
# 8 ways, 64-byte lines, an EPYC core's; set L2=size,ways,line to change it):
# a tree of a few MB misses there, not in a shared third level that other
# work on the machine shares. The folder is copied, so its outputs are left
# as they are.
# Usage: bench/whole_run_misses.sh A B FOLDER [RUN_ARGS...]   (default: run -j 1)
set -euo pipefail

a=$(realpath "$1")
b=$(realpath "$2")
folder=$(realpath "$3")
shift 3
args=("$@")
[ ${#args[@]} -gt 0 ] || args=(run -j 1)
command -v valgrind > /dev/null || { echo "whole_run_misses.sh: valgrind is not installed" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$folder" "$work/run"

# "instructions D1-misses L2-misses" of one run of binary $1 (data reads and
# writes together).
counts_of() {
  (cd "$work/run" && valgrind --tool=cachegrind --cache-sim=yes --LL="${L2:-524288,8,64}" --cachegrind-out-file="$work/cg.out" "$1" \
    "${args[@]}" > /dev/null 2> "$work/log") || { echo "whole_run_misses.sh: $1 failed, see:" >&2; cat "$work/log" >&2; exit 1; }
  awk '/^events:/ {for (i = 2; i <= NF; ++i) col[$i] = i}
       /^summary:/ {print $col["Ir"], $col["D1mr"] + $col["D1mw"], $col["DLmr"] + $col["DLmw"]}' "$work/cg.out"
}

row() { printf '%-14s %15s %15s %8.4f\n' "$1" "$2" "$3" "$(awk -v x="$2" -v y="$3" 'BEGIN {print y / x}')"; }

read -r ia d1a l2a <<< "$(counts_of "$a")"
read -r ib d1b l2b <<< "$(counts_of "$b")"
printf '%-14s %15s %15s %8s\n' "count" "A" "B" "B/A"
row "instructions" "$ia" "$ib"
row "D1 misses" "$d1a" "$d1b"
row "L2 misses" "$l2a" "$l2b"
