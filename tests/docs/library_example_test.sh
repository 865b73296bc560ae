#!/bin/sh
# Builds the library example of examples/library against the installed library, as
# the README says: through find_package(matchup) and through pkg-config, and runs it
# on the file shipped beside it.
# Usage: library_example_test.sh BUILD_DIR EXAMPLE_SOURCE GENERATOR CXX_COMPILER [CXX_FLAGS]
set -eu
build=$1 example=$2 generator=$3 compiler=$4 flags=${5:-}

work=$(mktemp -d "${TMPDIR:-/tmp}/matchup-example.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
prefix=$work/prefix
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# What the README shows for examples/library/contacts.csv.
expected='3: [c1] [Ann] [Oslo]
3: [c2] [Bob] []
3: [c5] [Eve, Jr.] [Lima]
1: [c6]'

cmake --install "$build" --prefix "$prefix" >"$work/install.log" ||
  { cat "$work/install.log" >&2; fail "cmake --install"; }

cmake -S "$example" -B "$work/cmake" -G "$generator" \
  -DCMAKE_CXX_COMPILER="$compiler" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="$flags" -DCMAKE_PREFIX_PATH="$prefix" \
  >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log" >&2; fail "the example does not configure"; }
cmake --build "$work/cmake" >"$work/build.log" 2>&1 ||
  { cat "$work/build.log" >&2; fail "the example does not build through CMake"; }
out=$(cd "$example" && "$work/cmake/fields_example" contacts.csv) ||
  fail "the example built through CMake failed"
[ "$out" = "$expected" ] || fail "the example built through CMake wrote: $out"

command -v pkg-config >/dev/null ||
  fail "pkg-config is missing (make check installs it; else apt-get install pkgconf)"
pc_flags=$(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --cflags --libs matchup) ||
  fail "pkg-config does not find the installed matchup.pc"
# shellcheck disable=SC2086 # the flags are words
"$compiler" $flags -o "$work/fields_example" "$example/fields_example.cc" $pc_flags \
  >"$work/pc-build.log" 2>&1 ||
  { cat "$work/pc-build.log" >&2; fail "the example does not build with pkg-config's flags"; }
out=$(cd "$example" && "$work/fields_example" contacts.csv) ||
  fail "the example built through pkg-config failed"
[ "$out" = "$expected" ] || fail "the example built through pkg-config wrote: $out"

# A file that cannot be read is said, with status 1.
status=0
err=$("$work/fields_example" "$work/missing.csv" 2>&1) || status=$?
[ "$status" = 1 ] && [ "$err" = "$work/missing.csv: No such file or directory" ] ||
  fail "the example on a missing file: status $status: $err"
echo "the library example, built through CMake and through pkg-config: all fine"
