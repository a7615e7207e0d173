#!/bin/sh
# Checks that every tracked C++ file (.h, .cpp) is formatted as .clang-format
# says: prints each difference and ends with status 1 when there is one.
# CLANG_FORMAT names the program (default: clang-format). To reformat instead:
#   git ls-files -z '*.h' '*.cpp' | xargs -0 clang-format -i
set -eu
cd "$(dirname "$0")/.."
clang_format="${CLANG_FORMAT:-clang-format}"
if ! command -v "$clang_format" >/dev/null 2>&1; then
  echo "check-format: $clang_format not found; install clang-format or set CLANG_FORMAT" >&2
  exit 2
fi
if ! git ls-files -z '*.h' '*.cpp' | xargs -0 "$clang_format" --dry-run --Werror; then
  echo "check-format: the lines above differ from .clang-format; reformat them with $clang_format -i" >&2
  exit 1
fi
