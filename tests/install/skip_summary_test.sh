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

# Nothing skipped, and no results at all.
printf '<testsuite>\n\t<testcase name="a" status="run">\n\t</testcase>\n</testsuite>\n' \
  >"$work/none.xml"
[ "$(sh "$summary" "$work/none.xml")" = "No test was skipped." ] ||
  { echo "FAIL: with no skip: $(sh "$summary" "$work/none.xml")" >&2; exit 1; }
[ -z "$(sh "$summary" "$work/missing.xml")" ] || { echo "FAIL: with no results" >&2; exit 1; }
echo "skip summary: all cases fine"
