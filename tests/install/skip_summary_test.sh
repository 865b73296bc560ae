#!/bin/sh
# Runs cmake/skip-summary.sh on CTest results of every kind it meets and checks the
# lines it prints: skips counted by reason, the most first, a reason "kind: detail"
# under its kind, escaped characters read back, passed tests never counted.
# Usage: skip_summary_test.sh SKIP_SUMMARY_SCRIPT
set -eu
summary=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/matchup-skips.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

# gtest_skip NAME REASON: a GoogleTest case that skipped, as CTest records it.
gtest_skip() {
  cat <<EOF
	<testcase name="$1" classname="$1" time="0.01" status="notrun">
		<skipped message="SKIP_REGULAR_EXPRESSION_MATCHED"/>
		<system-out>Running main() from gtest_main.cc
[ RUN      ] $1
/src/tests/x_test.cc:12: Skipped
$2
[  SKIPPED ] $1 (0 ms)
</system-out>
	</testcase>
EOF
}
{
  echo '<?xml version="1.0" encoding="UTF-8"?>'
  echo '<testsuite name="matchup" tests="8" failures="0" disabled="0" skipped="7">'
  gtest_skip A.One "not on Linux: a FIFO"
  gtest_skip A.Two "Windows only: the command line as typed"
  gtest_skip A.Three "writes a 4.1 GiB file; set MATCHUP_BIG_TESTS=1 to run it"
  gtest_skip A.Four "Windows only: text files here are plain bytes"
  gtest_skip A.Five "needs the system&apos;s &quot;C&quot; locale &amp; &lt;more&gt;"
  cat <<'EOF'
	<testcase name="passed" classname="passed" time="0.1" status="run">
		<system-out>SKIP: a part of a test that passed
</system-out>
	</testcase>
	<testcase name="script" classname="script" time="0.1" status="notrun">
		<skipped message="SKIP_RETURN_CODE=77"/>
		<system-out>SKIP: mandoc is not installed (apt-get install mandoc)
</system-out>
	</testcase>
	<testcase name="silent" classname="silent" time="0.1" status="notrun">
		<skipped message="SKIP_RETURN_CODE=77"/>
	</testcase>
</testsuite>
EOF
} >"$work/results.xml"

sh "$summary" "$work/results.xml" >"$work/out"
cat >"$work/expected" <<'EOF'
2 skipped: Windows only
1 skipped: not on Linux
1 skipped: writes a 4.1 GiB file; set MATCHUP_BIG_TESTS=1 to run it
1 skipped: needs the system's "C" locale & <more>
1 skipped: mandoc is not installed (apt-get install mandoc)
1 skipped: no reason given
EOF
cmp -s "$work/out" "$work/expected" ||
  { echo "FAIL: the summary was"; cat "$work/out"; echo "not"; cat "$work/expected"; exit 1; } >&2

# Given a build, the skips that the list does not give for it fail, each named with its
# reason; a list entry matches a whole reason or its kind.
cat >"$work/list" <<'EOF'
# A comment, then a blank line.

*        Windows only
release,asan  writes a 4.1 GiB file; set MATCHUP_BIG_TESTS=1 to run it
asan     not on Linux
*        needs the system's "C" locale & <more>
asan,release   mandoc is not installed (apt-get install mandoc)
debug    no reason given
EOF
status=0
sh "$summary" "$work/results.xml" release "$work/list" >"$work/out" 2>"$work/err" || status=$?
cat >"$work/expected" <<EOF
unexpected skip: A.One: not on Linux: a FIFO
unexpected skip: silent: no reason given
2 tests were skipped for a reason that $work/list does not expect in the release build
EOF
[ "$status" -eq 1 ] && cmp -s "$work/err" "$work/expected" &&
  [ "$(head -n 1 "$work/out")" = "2 skipped: Windows only" ] ||
  { echo "FAIL: the release build said (status $status)"; cat "$work/err"; exit 1; } >&2
status=0
sh "$summary" "$work/results.xml" other "$work/list" >"$work/out" 2>"$work/err" ||
  status=$?
[ "$status" -eq 1 ] && [ "$(grep -c "^unexpected skip: " "$work/err")" -eq 4 ] ||
  { echo "FAIL: a build named nowhere (status $status)"; cat "$work/err"; exit 1; } >&2
sed 's/^debug /asan /' "$work/list" >"$work/list2"
sh "$summary" "$work/results.xml" asan "$work/list2" >"$work/out" 2>"$work/err" ||
  { echo "FAIL: every skip expected, yet:"; cat "$work/err"; exit 1; } >&2
[ ! -s "$work/err" ] || { echo "FAIL: it said:"; cat "$work/err"; exit 1; } >&2
status=0
sh "$summary" "$work/results.xml" asan "$work/missing" 2>"$work/err" || status=$?
[ "$status" -eq 2 ] && grep -q "expected skips $work/missing is missing" "$work/err" ||
  { echo "FAIL: with no list (status $status)"; cat "$work/err"; exit 1; } >&2

# The reasons that the project's tests give where they are expected to skip are on the
# project's own list, for the builds where they skip, and no other build's.
list=$(dirname "$summary")/expected-skips.txt
suite() {
  echo '<?xml version="1.0" encoding="UTF-8"?>'
  echo '<testsuite name="matchup">'
  gtest_skip "$1" "$2"
  echo '</testsuite>'
}
while read -r builds others reason; do
  suite T.Case "$reason" >"$work/case.xml"
  for build in $(echo "$builds" | tr , " " | sed "s/^-$//"); do
    sh "$summary" "$work/case.xml" "$build" "$list" >/dev/null 2>&1 ||
      { echo "FAIL: the $build build does not expect: $reason" >&2; exit 1; }
  done
  for build in $(echo "$others" | tr , ' '); do
    ! sh "$summary" "$work/case.xml" "$build" "$list" >/dev/null 2>&1 ||
      { echo "FAIL: the $build build expects: $reason" >&2; exit 1; }
  done
done <<'EOF'
release,asan,debug windows Windows only: the command line as typed
release,asan,debug windows writes a 4.1 GiB file; set MATCHUP_BIG_TESTS=1 to run it
asan release,windows an address-space limit leaves no room for the sanitizers&apos; shadow memory
asan release,windows the injector replaces the allocator, which the sanitizers replace too
windows release,asan not on Windows: a FIFO
windows release,asan Windows reads these bytes by the text rules: see MatchupTextMode
- release,asan,windows no failure injector on this system (it needs glibc&apos;s dynamic linker)
- release,asan,windows hunspell is not installed (apt-get install hunspell hunspell-en-us)
EOF

# Nothing skipped, and no results at all.
printf '<testsuite>\n\t<testcase name="a" status="run">\n\t</testcase>\n</testsuite>\n' \
  >"$work/none.xml"
[ "$(sh "$summary" "$work/none.xml")" = "No test was skipped." ] ||
  { echo "FAIL: with no skip: $(sh "$summary" "$work/none.xml")" >&2; exit 1; }
[ -z "$(sh "$summary" "$work/missing.xml")" ] || { echo "FAIL: with no results" >&2; exit 1; }
echo "skip summary: all cases fine"
