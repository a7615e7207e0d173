#!/usr/bin/env bash
# Runs the program end to end on every data set of a data folder, one
# configuration each, and prints wall time, CPU time and peak memory.
# Usage: bench/run_datasets.sh [BINARY] [DATA_DIR]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
binary=$(realpath "${1:-$here/../build/skarnel}")
data=$(realpath "${2:-$here/../../shared/data}")
configs="$here/configs"

printf '%-14s %10s %10s %10s %12s %s\n' "data set" "wall s" "user s" "sys s" "peak MiB" "status"
for config in "$configs"/*.txt; do
  name=$(basename "$config" .txt)
  run=$(mktemp -d)
  cp "$config" "$run/configSample.txt"
  ln -s "$data/$name.txt" "$run/$name.txt"
  status=0
  ( cd "$run" && /usr/bin/time -f '%e %U %S %M' -o time.out "$binary" > stdout.txt ) || status=$?
  read -r wall user sys peak < "$run/time.out"
  printf '%-14s %10s %10s %10s %12.1f %s\n' "$name" "$wall" "$user" "$sys" "$(echo "$peak / 1024" | bc -l)" "$status"
  rm -rf "$run"
done
