#!/bin/sh
# Installs, with apt-get, the Debian packages that building and testing need
# and that are missing; does nothing when all are there. Run as root, or as a
# user who may use sudo.
set -eu

packages="g++ cmake make libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev nlohmann-json3-dev
zlib1g-dev gnuplot-nox fonts-dejavu-core clang-format jq python3-dev pybind11-dev python3-pybind11
python3-pytest python3-numpy python3-pandas valgrind linux-perf"

missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
echo "Installing:$missing"
$sudo apt-get update -q
# shellcheck disable=SC2086
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends $missing
