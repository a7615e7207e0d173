#!/usr/bin/env bash
# Times two builds of the program side by side on the three cases where a
# run's time or memory used to jump far past its data's size:
#   retail4   retail, sizes 1-4, R 4000, window 4 (a size-4 cut of 0 keeps
#             every size-4 result of a batch)
#   items7    10,000,000 declared items over 20 transactions, R 5: fewer
#             items occur than a batch's K, so the zero supports are ranked
#   kosarak4  kosarak36k, sizes 1-4, R 3600, window 4 (long single paths)
# Each run of A is followed by a run of B (interleaved pairs); every line
# gives the wall and CPU seconds and the peak resident memory of one whole
# run, and whether the two runs wrote the same debug.txt and stdout (CPU
# times masked); the last lines give each case's medians and ratios B/A.
# CASES (default "retail4 items7 kosarak4") chooses the cases. With MASSIF=1
# each case then runs once per binary under valgrind's massif, which gives
# the heap's peak (the allocator's own retention does not move it; a run
# takes 10-20 times as long).
# Usage: [CASES=...] [MASSIF=1] bench/cliff_cases.sh A_BINARY B_BINARY [PAIRS] [DATA_DIR] [-- ARGS...]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
a=$(realpath "$1")
b=$(realpath "$2")
pairs=${3:-3}
data=$(realpath "${4:-$here/../../shared/data}")
shift $(( $# < 4 ? $# : 4 ))
[ "${1:-}" = "--" ] && shift
args=("$@")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# make_case NAME DATA_LINK CONFIG: a folder holding the configuration and
# the data file it names.
make_case() {
  mkdir -p "$work/$1"
  printf '%b' "$3" > "$work/$1/configSample.txt"
  cp "$2" "$work/$1/"
}

head -20 "$data/T10I4D100K.txt" > "$work/data.txt"
make_case retail4 "$data/retail.txt" \
  '10 4 0.01 16470 88162 0.5\nretail.txt tree.txt out.txt\n5\n76\n88000\n0.1\n4000\n4\n'
make_case items7 "$work/data.txt" \
  '10 3 0.01 10000000 20 0.5\ndata.txt tree.txt out.txt\n5\n40\n20\n0.1\n5\n2\n'
make_case kosarak4 "$data/kosarak36k.txt" \
  '10 4 0.01 17034 36682 0.5\nkosarak36k.txt tree.txt out.txt\n5\n699\n36000\n0.1\n3600\n4\n'

# run_once BINARY CASE SIDE: one timed run in a copy of the case's folder;
# prints "wall_s cpu_s max_rss_KiB".
run_once() {
  local dir="$work/run-$2-$3"
  rm -rf "$dir" && cp -r "$work/$2" "$dir"
  (cd "$dir" && /usr/bin/time -f '%e %U %S %M' -o time.out "$1" "${args[@]}" > stdout.txt 2> stderr.txt || true)
  sed -E 's/[0-9]+\.[0-9]+ seconds/T seconds/' "$dir/stdout.txt" > "$dir/stdout.masked"
  awk '{printf "%s %.2f %s\n", $1, $2 + $3, $4}' "$dir/time.out"
}

# massif_peak BINARY CASE SIDE: the heap peak in MiB (heap and its
# overhead, as massif's snapshots give them) of one run.
massif_peak() {
  local dir="$work/massif-$2-$3"
  rm -rf "$dir" && cp -r "$work/$2" "$dir"
  (cd "$dir" && valgrind --tool=massif --massif-out-file=massif.out "$1" "${args[@]}" > /dev/null 2>&1 || true)
  awk -F= '/^mem_heap_B/ {h = $2} /^mem_heap_extra_B/ {if (h + $2 > m) m = h + $2} END {printf "%.1f\n", m / 1048576}' \
    "$dir/massif.out"
}

median() { sort -g | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2}'; }

row='%-9s %4s %9s %9s %11s %9s %9s %11s %s\n'
printf "$row" case pair "A wall s" "A cpu s" "A max KiB" "B wall s" "B cpu s" "B max KiB" outputs
for name in ${CASES:-retail4 items7 kosarak4}; do
  [ -d "$work/$name" ] || { echo "cliff_cases.sh: no case $name" >&2; exit 2; }
  : > "$work/$name.a" && : > "$work/$name.b"
  for pair in $(seq 1 "$pairs"); do
    read -r wa ca ma < <(run_once "$a" "$name" a)
    read -r wb cb mb < <(run_once "$b" "$name" b)
    echo "$wa $ca $ma" >> "$work/$name.a" && echo "$wb $cb $mb" >> "$work/$name.b"
    same=same
    cmp -s "$work/run-$name-a/debug.txt" "$work/run-$name-b/debug.txt" || same=DIFFER
    cmp -s "$work/run-$name-a/stdout.masked" "$work/run-$name-b/stdout.masked" || same=DIFFER
    printf "$row" "$name" "$pair" "$wa" "$ca" "$ma" "$wb" "$cb" "$mb" "$same"
  done
  for col in 1 2 3; do
    ma=$(awk -v c=$col '{print $c}' "$work/$name.a" | median)
    mb=$(awk -v c=$col '{print $c}' "$work/$name.b" | median)
    what=$(echo "wall_s cpu_s max_KiB" | cut -d' ' -f$col)
    printf '%-9s median %-8s A %10s  B %10s  B/A %.3f\n' "$name" "$what" "$ma" "$mb" "$(awk -v a="$ma" -v b="$mb" 'BEGIN {print b / a}')"
  done
  if [ "${MASSIF:-0}" = 1 ]; then
    pa=$(massif_peak "$a" "$name" a)
    pb=$(massif_peak "$b" "$name" b)
    printf '%-9s massif   heap_MiB A %10s  B %10s  B/A %.3f\n' "$name" "$pa" "$pb" "$(awk -v a="$pa" -v b="$pb" 'BEGIN {print b / a}')"
  fi
done
