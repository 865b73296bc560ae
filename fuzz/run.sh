#!/bin/sh
# Builds the fuzz targets (clang, libFuzzer, ASan + UBSan) and runs each for SECONDS
# seconds (default 60), one after the other. Each target starts from its checked-in
# corpus and keeps what it learns in build/fuzz/corpus/<target>; a finding is written to
# build/fuzz/findings/<target>/ and makes the script end with status 1.
# Usage: sh fuzz/run.sh [SECONDS] [TARGET...]
set -eu
cd "$(dirname "$0")/.."
seconds=${1:-60}
[ $# -gt 0 ] && shift
targets=${*:-"make_fields line_fields read_fields decode_escape filters join arguments"}

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j2

status=0
for target in $targets; do
  work=build/fuzz/corpus/$target
  findings=build/fuzz/findings/$target
  mkdir -p "$work" "$findings"
  log=build/fuzz/$target.log
  echo "== $target: ${seconds} s"
  if build/fuzz/fuzz/fuzz_"$target" "$work" "fuzz/corpus/$target" \
       -max_total_time="$seconds" -print_final_stats=1 -timeout=30 \
       -artifact_prefix="$findings/" >"$log" 2>&1; then
    grep -E 'stat::number_of_executed_units' "$log" | sed 's/^/   /'
  else
    status=1
    echo "   FINDING (see $log and $findings/):"
    grep -E 'check failed|ERROR|SUMMARY|Test unit written' "$log" | sed 's/^/   /'
  fi
done
exit $status
