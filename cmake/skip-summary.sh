#!/bin/sh
# Says how many tests were skipped and why, one line per reason, from the JUnit file
# that `ctest --output-junit FILE` wrote. The reason of a test is the message under
# GoogleTest's "Skipped" line, or the text after "SKIP: " that a script test printed.
# Most skips come first. A reason of the form "kind: detail" counts under its kind, so "Windows only: a FIFO"
# and "Windows only: wildcards" make one line.
# Usage: sh cmake/skip-summary.sh RESULTS_FILE
set -eu
results=$1
[ -f "$results" ] || exit 0

awk '
function unescape(s) {
  gsub(/&lt;/, "<", s); gsub(/&gt;/, ">", s); gsub(/&quot;/, "\"", s)
  gsub(/&apos;/, "\047", s); gsub(/&#39;/, "\047", s); gsub(/&amp;/, "\\&", s)
  return s
}
/<testcase / { skipped = 0; reason = ""; fallback = ""; afterMarker = 0 }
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
  sub(/: .*/, "", reason)
  if (!(reason in count)) order[++kinds] = reason
  count[reason]++
  total++
}
END {
  if (total == 0) { print "No test was skipped."; exit }
  # Most skips first; equal counts in the order met.
  for (i = 2; i <= kinds; i++)
    for (j = i; j > 1 && count[order[j]] > count[order[j - 1]]; j--) {
      t = order[j]; order[j] = order[j - 1]; order[j - 1] = t
    }
  for (i = 1; i <= kinds; i++) printf "%d skipped: %s\n", count[order[i]], order[i]
}
' "$results"
