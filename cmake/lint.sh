#!/bin/sh
# The lint: the product code must be formatted as .clang-format says, and clang-tidy
# (the checks of .clang-tidy, warnings as errors) must find nothing in the product code,
# the tests and the fuzz targets, headers included. Needs the release build's
# compile_commands.json, which it configures when it is missing.
# Usage: sh cmake/lint.sh
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)

for tool in clang-format clang-tidy run-clang-tidy; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "lint: $tool is missing (sh cmake/setup.sh lint)" >&2
    exit 1
  fi
done

status=0
files=$(find fields join filters platform -name '*.h' -o -name '*.cc' | sort)
# shellcheck disable=SC2086 # one file name a word
if ! clang-format --dry-run --Werror $files; then
  echo "lint: the files above are not formatted; run: clang-format -i" \
    "{fields,join,filters,platform}/*.{h,cc}" >&2
  status=1
fi

[ -f build/release/compile_commands.json ] || cmake --preset release >/dev/null
jobs=$(nproc 2>/dev/null || echo 2)
log=$(mktemp "${TMPDIR:-/tmp}/matchup-lint.XXXXXX")
trap 'rm -f "$log"' EXIT
if ! run-clang-tidy -quiet -p build/release -j "$jobs" \
  "$root/(fields|join|filters|platform|tests|fuzz)/" >"$log" 2>&1; then
  # Only the findings, not the compiler's count of headers it kept quiet.
  grep -E 'warning:|error:' "$log" | sort -u >&2 || cat "$log" >&2
  echo "lint: clang-tidy found the problems above" >&2
  status=1
fi
[ "$status" -eq 0 ] && echo "lint: format and clang-tidy clean"
exit "$status"
