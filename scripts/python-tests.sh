#!/bin/sh
# Runs the Python module's tests (tests/python) under Debian's interpreter
# against the build folder BUILD_DIR (default: build). pytest's status 5, no
# test collected, counts as a failure.
set -u
cd "$(dirname "$0")/.."
build="${1:-build}"
python="${PYTHON:-/usr/bin/python3}"
if [ ! -f "$build/python/build_info.json" ]; then
  echo "python-tests: $build/python has no module: pybind11 was not found when $build was configured" >&2
  exit 1
fi
SKARNEL_BUILD_DIR="$(cd "$build" && pwd)" PYTHONDONTWRITEBYTECODE=1 "$python" -m pytest -q -p no:cacheprovider tests/python
status=$?
if [ "$status" -eq 5 ]; then
  echo "python-tests: pytest collected no test" >&2
  exit 1
fi
exit "$status"
