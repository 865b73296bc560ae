#!/bin/sh
# Runs spellcheck/prose-spellcheck on a C file and a shell script whose comments and strings
# hold misspellings (some after a multi-byte character, some after a line break that
# the filter blanks) and whose code holds misspelled names. Exactly the prose words
# must be reported, each at its line and column in the file: in bytes, or in
# characters with --columns=chars.
# Usage: spellcheck_test.sh SPELLCHECK CPROSE SHPROSE   (status 77: skipped)
set -eu
spellcheck=$1
export CPROSE=$2 SHPROSE=$3
here=$(cd "$(dirname "$0")" && pwd)

if ! command -v python3 >/dev/null; then
  echo "SKIP: python3 is not installed"; exit 77
fi
if ! command -v hunspell >/dev/null; then
  echo "SKIP: hunspell is not installed (apt-get install hunspell hunspell-en-us)"; exit 77
fi
if ! echo word | hunspell -a -d en_US >/dev/null 2>&1; then
  echo "SKIP: hunspell has no en_US dictionary (apt-get install hunspell-en-us)"; exit 77
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/matchup-spellcheck.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
failures=0

# check NAME EXPECTED_STATUS EXPECTED_POSITIONS ARGS...: runs spellcheck in the test's
# folder and compares its status and its lines without their suggestions.
check() {
  name=$1 want_status=$2 want=$3
  shift 3
  status=0
  (cd "$here" && "$spellcheck" "$@") >"$work/out" 2>"$work/err" || status=$?
  got=$(sed 's/ (.*)$//' "$work/out")
  if [ "$status" != "$want_status" ] || [ "$got" != "$want" ]; then
    echo "FAIL: $name: status $status (want $want_status)"
    echo "--- got:"; cat "$work/out" "$work/err"
    echo "--- want:"; echo "$want"
    failures=$((failures + 1))
  fi
}

c_words="sample.c:1:19: wrods
sample.c:8:18: rezult
sample.c:8:36: divison
sample.c:9:9: Helo
sample.c:9:15: wrold"
sh_words="sample.sh:2:7: Grets
sample.sh:4:7: Helo
sample.sh:4:26: mesage
sample.sh:6:33: reched"

# A comment line far longer than hunspell reads at once, with multi-byte characters;
# prose without a misspelling; a script known by its #! line, and a file whose
# language cannot be told, which is skipped while the others are still checked.
# Each file's reports are its own, so one run checks them all.
awk 'BEGIN { printf "/* "; for (i = 0; i < 2000; i++) printf "word → "; print "teh */" }' \
  >"$work/long.c"
printf '/* All is well here. */\nint x = 1;\n' >"$work/fine.c"
cp "$here/sample.sh" "$work/greet"
cp "$here/sample.c" "$work/sample.txt"
check "nothing misspelled" 0 "" "$work/fine.c"

check "C and shell by file name and #! line, a long line, an unknown language" 2 \
  "$c_words
$sh_words
$work/long.c:1:18004: teh
$(echo "$sh_words" | sed "s|^sample.sh|$work/greet|")" \
  sample.c sample.sh "$work/fine.c" "$work/long.c" "$work/sample.txt" "$work/greet"
grep -qx 'sample.c:1:19: wrods (.*\<words\>.*)' "$work/out" ||
  { echo "FAIL: no suggestion 'words' for 'wrods'"; cat "$work/out"; failures=$((failures + 1)); }
grep -q 'sample.txt: cannot tell C from shell; use -c or -s' "$work/err" ||
  { echo "FAIL: no hint at -c or -s"; cat "$work/err"; failures=$((failures + 1)); }

check "columns in characters" 1 "$(echo "$c_words" | sed 's/:1:19:/:1:17:/; s/:8:36:/:8:34:/')
$(echo "$sh_words" | sed 's/:2:7:/:2:5:/')
$work/long.c:1:14004: teh" --columns=chars sample.c sample.sh "$work/long.c"

# The language from -c when the name does not tell.
check "C by -c" 1 "$(echo "$c_words" | sed "s|^sample.c|$work/sample.txt|")" \
  -c "$work/sample.txt"

[ "$failures" -eq 0 ] || exit 1
echo "spellcheck: every misspelling at its place"
