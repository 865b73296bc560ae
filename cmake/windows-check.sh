#!/bin/sh
# Builds the Windows cross build (mingw-w64, warnings as errors), lints its Windows
# branches with clang-tidy (cmake/lint.sh windows) and runs its tests under Wine, with
# one wineserver for the whole run in a fresh Wine prefix that is removed at the end. A
# test skipped for a reason that cmake/expected-skips.txt does not give for the windows
# build fails the check.
# Needs: g++-mingw-w64-x86-64-posix wine64 wine python3 clang clang-tidy (and cmake,
# ninja-build, libgtest-dev).
set -eu
cd "$(dirname "$0")/.."

for tool in x86_64-w64-mingw32-g++-posix wineserver wineboot; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "windows-check: $tool is missing (apt-get install g++-mingw-w64-x86-64-posix wine64 wine)" >&2
    exit 1
  fi
done

cmake --preset windows >/dev/null
cmake --build --preset windows
sh cmake/lint.sh windows

# Wine's own messages off, and no offer to install its .NET and HTML engines.
WINEDEBUG=-all
WINEDLLOVERRIDES="mscoree,mshtml="
WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/matchup-wine.XXXXXX")
export WINEDEBUG WINEDLLOVERRIDES WINEPREFIX
stop_wine() {
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  rm -rf "$WINEPREFIX"
}
trap stop_wine EXIT
trap 'exit 130' INT TERM

# A persistent server keeps every test program from starting one of its own.
wineserver -p
wineboot -i >/dev/null 2>&1 </dev/null
# Now and then Wine fails to start a test program at all on a loaded machine: the test
# ends at once and prints nothing. Only such tests run once more; a test that ran and
# failed fails the check.
junit="$WINEPREFIX/results.xml"
# The skips of the run (and of a second one), and any not expected in this build.
skips() {
  sh cmake/skip-summary.sh "$1" windows ||
    { echo "windows-check: tests were skipped that should have run (see above)" >&2; exit 1; }
}
if ctest --preset windows --output-junit "$junit"; then
  skips "$junit"
  exit 0
fi
skips "$junit"
unstarted=$(python3 - "$junit" <<'PY'
import re, sys
import xml.etree.ElementTree as tree

names = []
for case in tree.parse(sys.argv[1]).getroot().iter("testcase"):
    if case.get("status") != "fail":
        continue
    output = case.findtext("system-out") or ""
    if output.strip():
        # It ran and failed: no second chance.
        sys.exit(1)
    names.append(re.escape(case.get("name")))
print("^(" + "|".join(names) + ")$" if names else "")
PY
) || { echo "windows-check: tests failed (see above)" >&2; exit 1; }
if [ -z "$unstarted" ]; then
  echo "windows-check: ctest failed without a failed test" >&2
  exit 1
fi
echo "windows-check: Wine did not start these tests; running them once more: $unstarted"
ctest --preset windows -R "$unstarted" --output-junit "$WINEPREFIX/again.xml"
skips "$WINEPREFIX/again.xml"
