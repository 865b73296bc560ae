#!/bin/sh
# The lint: the product code must be formatted as .clang-format says, and clang-tidy
# (the checks of .clang-tidy, warnings as errors) must find nothing in the product code,
# the tests and the fuzz targets, headers included. Needs the release build's
# compile_commands.json, which it configures when it is missing.
# With "windows", clang-tidy instead reads the Windows cross build's compile database
# (build/windows, which cmake/windows-check.sh configures) as the mingw-w64 compiler
# sees it, over the files that have Windows branches (_WIN32), so that those are linted
# too; the format is the Linux run's.
# Usage: sh cmake/lint.sh [windows]
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=$(nproc 2>/dev/null || echo 2)
log=$(mktemp "${TMPDIR:-/tmp}/matchup-lint.XXXXXX")
trap 'rm -f "$log"' EXIT

# Prints clang-tidy's findings from "$log", and says so.
findings() {
  # Only the findings, not the compiler's count of headers it kept quiet.
  grep -E 'warning:|error:' "$log" | sort -u >&2 || cat "$log" >&2
  echo "lint: clang-tidy found the problems above$1" >&2
}

if [ "${1-}" = windows ]; then
  triple=x86_64-w64-mingw32
  for tool in clang clang-tidy run-clang-tidy $triple-g++-posix; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      echo "lint: $tool is missing (sh cmake/setup.sh lint windows)" >&2
      exit 1
    fi
  done
  [ -f build/windows/compile_commands.json ] || cmake --preset windows >/dev/null
  # Clang as the mingw-w64 target, with that compiler's C++ library and Windows headers
  # but Clang's own built-in headers (GCC's intrinsics headers do not parse in Clang).
  cxx=$($triple-g++-posix -print-file-name=include/c++)
  [ -d "$cxx" ] || { echo "lint: no C++ headers of $triple-g++-posix" >&2; exit 1; }
  set -- -extra-arg-before=--target=$triple -extra-arg=-nostdinc \
    "-extra-arg=-isystem$cxx" "-extra-arg=-isystem$cxx/$triple" \
    "-extra-arg=-isystem$cxx/backward" "-extra-arg=-isystem$(clang -print-resource-dir)/include" \
    "-extra-arg=-isystem/usr/$triple/include"
  # Windows hands out a descriptor's handle as an integer (_get_osfhandle), which must
  # be cast to a pointer: the rule against such casts has nothing to offer there.
  files=$(find fields join filters platform tests fuzz -name '*.cc' -exec grep -l _WIN32 {} + |
    sort | sed "s|^|$root/|")
  # shellcheck disable=SC2086 # one file name a word
  if ! run-clang-tidy -quiet -p build/windows -j "$jobs" "$@" \
    -checks=-performance-no-int-to-ptr $files >"$log" 2>&1; then
    findings " in the Windows build"
    exit 1
  fi
  echo "lint: clang-tidy clean over the Windows branches"
  exit 0
fi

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
if ! run-clang-tidy -quiet -p build/release -j "$jobs" \
  "$root/(fields|join|filters|platform|tests|fuzz)/" >"$log" 2>&1; then
  findings ""
  status=1
fi
[ "$status" -eq 0 ] && echo "lint: format and clang-tidy clean"
exit "$status"
