#!/bin/sh
# Says how many tests were skipped and why, one line per reason, from the JUnit file
# that `ctest --output-junit FILE` wrote. The reason of a test is the message under
# GoogleTest's "Skipped" line, or the text after "SKIP: " that a script test printed.
# Most skips come first. A reason of the form "kind: detail" counts under its kind, so
# "Windows only: a FIFO" and "Windows only: wildcards" make one line.
# Given the build's name (its preset), it then fails (status 1) when a test was skipped
# for a reason that the list of expected skips (cmake/expected-skips.txt, or LIST) does
# not give for that build, naming each such test and its reason.
# Usage: sh cmake/skip-summary.sh RESULTS_FILE [BUILD [LIST]]
set -eu
results=$1
build=${2-}
list=${3-$(dirname "$0")/expected-skips.txt}
[ -f "$results" ] || exit 0
if [ -n "$build" ] && [ ! -f "$list" ]; then
  echo "skip-summary: the list of expected skips $list is missing" >&2
  exit 2
fi

awk -v build="$build" -v list="$list" '
function unescape(s) {
  gsub(/&lt;/, "<", s); gsub(/&gt;/, ">", s); gsub(/&quot;/, "\"", s)
  gsub(/&apos;/, "\047", s); gsub(/&#39;/, "\047", s); gsub(/&amp;/, "\\&", s)
  return s
}
BEGIN {
  # The reasons expected in this build, from the lines of the list that name it.
  if (build != "") {
    while ((got = getline entry < list) > 0) {
      if (entry ~ /^[ \t]*(#|$)/) continue
      builds = entry; sub(/[ \t].*/, "", builds)
      reason = entry; sub(/^[^ \t]*[ \t]+/, "", reason); sub(/[ \t]+$/, "", reason)
      if (("," builds ",") ~ ("," build ",") || builds == "*") expected[reason] = 1
    }
    close(list)
  }
}
/<testcase / {
  skipped = 0; reason = ""; fallback = ""; afterMarker = 0; name = ""
  if (match($0, /name="[^"]*"/)) name = unescape(substr($0, RSTART + 6, RLENGTH - 7))
}
/<skipped/ {
  skipped = 1
  if (match($0, /message="[^"]*"/)) fallback = substr($0, RSTART + 9, RLENGTH - 10)
}
{
  line = $0
  sub(/^.*<system-out>/, "", line)
  if (reason == "") {
    if (afterMarker && line !~ /^\[/ && line != "") reason = line
    else if (line ~ /^SKIP: /) reason = substr(line, 7)
  }
  afterMarker = (line ~ /: Skipped$/)
}
/<\/testcase>/ {
  if (!skipped) next
  # The message of CTest itself says how it saw the skip (SKIP_RETURN_CODE=77), not why.
  if (reason == "") reason = (fallback == "" || fallback ~ /^SKIP_/ ? "no reason given" : fallback)
  reason = unescape(reason)
  kind = reason
  sub(/: .*/, "", kind)
  if (!(kind in count)) order[++kinds] = kind
  count[kind]++
  total++
  if (build != "" && !(reason in expected) && !(kind in expected))
    unexpected[++surprises] = name ": " reason
}
END {
  if (total == 0) { print "No test was skipped."; exit }
  # Most skips first; equal counts in the order met.
  for (i = 2; i <= kinds; i++)
    for (j = i; j > 1 && count[order[j]] > count[order[j - 1]]; j--) {
      t = order[j]; order[j] = order[j - 1]; order[j - 1] = t
    }
  for (i = 1; i <= kinds; i++) printf "%d skipped: %s\n", count[order[i]], order[i]
  if (surprises == 0) exit
  for (i = 1; i <= surprises; i++) printf "unexpected skip: %s\n", unexpected[i] > "/dev/stderr"
  printf "%d test%s skipped for a reason that %s does not expect in the %s build\n", \
    surprises, surprises == 1 ? " was" : "s were", list, build > "/dev/stderr"
  exit 1
}
' "$results"
