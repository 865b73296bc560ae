#!/bin/sh
# Installs the build into a fresh prefix, checks the installed tree against
# installed_files.txt, runs the installed matchup and prose-spellcheck, and builds and
# runs a small project of someone else's against the installed library twice: through
# find_package(matchup) and through pkg-config.
# Usage: install_test.sh BUILD_DIR CONSUMER_SOURCE GENERATOR CXX_COMPILER [CXX_FLAGS]
set -eu
build=$1 consumer=$2 generator=$3 compiler=$4 flags=${5:-}
listed=$(cd "$(dirname "$0")" && pwd)/installed_files.txt

work=$(mktemp -d "${TMPDIR:-/tmp}/matchup-install.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
prefix=$work/prefix

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

cmake --install "$build" --prefix "$prefix" >"$work/install.log" ||
  { cat "$work/install.log" >&2; fail "cmake --install"; }

# The installed tree, by GNU install directories.
for program in matchup cprose shprose prose-spellcheck; do
  [ -x "$prefix/bin/$program" ] || fail "bin/$program missing or not executable"
  page=$(ls "$prefix/share/man/man1/$program.1"* 2>/dev/null) ||
    fail "share/man/man1/$program.1 missing"
  case $page in
    *.gz) gzip -dc "$page" >"$work/page" || fail "$page does not decompress" ;;
    *) cp "$page" "$work/page" ;;
  esac
  grep -qi "^\.Nm $program\$" "$work/page" || fail "$page is not the page of $program"
done
# The list gives the package, then the path.
awk '!/^#/ && NF == 2 { print $2 }' "$listed" | sort >"$work/listed"
while read -r file; do
  # Without gzip the build installs the man pages uncompressed.
  [ -f "$prefix/$file" ] || [ -f "$prefix/${file%.gz}" ] || fail "$file missing"
done <"$work/listed"
# The library part holds nothing unlisted: one folder under include/, and under lib/
# the listed files and the per-configuration part of the CMake targets file.
(cd "$prefix" && find include lib -type f) | sort |
  grep -v '^lib/cmake/matchup/matchup-targets-[a-z]*\.cmake$' >"$work/found"
extra=$(grep '^include/\|^lib/' "$work/listed" | comm -13 - "$work/found")
[ -z "$extra" ] || fail "installed but not listed in installed_files.txt: $extra"

# The installed program runs from the prefix.
printf 'a 1\nb 2\n' >"$work/f1"
printf 'b x\nc y\n' >"$work/f2"
out=$("$prefix/bin/matchup" -a "$work/f1" "$work/f2") || fail "installed matchup failed"
[ "$out" = "a 1
b 2 x
c y" ] || fail "installed matchup wrote: $out"

# The installed spell check finds the filters beside it and its word list under share.
if command -v python3 >/dev/null && command -v hunspell >/dev/null &&
   echo word | hunspell -a -d en_US >/dev/null 2>&1; then
  printf '/* A reentrant teh. */\n' >"$work/check.c"
  status=0
  out=$(cd "$work" && env -u CPROSE -u SHPROSE "$prefix/bin/prose-spellcheck" \
    --no-suggestions check.c 2>&1) || status=$?
  [ "$status" = 1 ] && [ "$out" = "check.c:1:16: teh" ] ||
    fail "installed prose-spellcheck: status $status: $out"
else
  echo "SKIP: the installed prose-spellcheck is not run (it needs python3 and hunspell-en-us)"
fi

# Another project finds the library and links it.
cmake -S "$consumer" -B "$work/consumer" -G "$generator" \
  -DCMAKE_CXX_COMPILER="$compiler" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="$flags" -DCMAKE_PREFIX_PATH="$prefix" \
  >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log" >&2; fail "the consumer project does not configure"; }
cmake --build "$work/consumer" >"$work/build.log" 2>&1 ||
  { cat "$work/build.log" >&2; fail "the consumer project does not build"; }
out=$(printf 'a,b,c\nx,,z\nlone\ny,last' | "$work/consumer/consumer") ||
  fail "the consumer failed"
[ "$out" = "3 beta
b

last" ] || fail "the consumer wrote: $out"

# The same project, built by hand with the flags that pkg-config gives.
command -v pkg-config >/dev/null ||
  fail "pkg-config is missing (make check installs it; else apt-get install pkgconf)"
pc_flags=$(PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig" pkg-config --cflags --libs matchup) ||
  fail "pkg-config does not find the installed matchup.pc"
# shellcheck disable=SC2086 # the flags are words
"$compiler" $flags -o "$work/consumer-pc" "$consumer/main.cc" $pc_flags \
  >"$work/pc-build.log" 2>&1 ||
  { cat "$work/pc-build.log" >&2; fail "the consumer does not build with pkg-config's flags"; }
pc_out=$(printf 'a,b,c\nx,,z\nlone\ny,last' | "$work/consumer-pc") ||
  fail "the consumer built through pkg-config failed"
[ "$pc_out" = "$out" ] || fail "the consumer built through pkg-config wrote: $pc_out"
echo "installed tree, installed matchup and the consumer project (CMake and pkg-config): all fine"
