#!/usr/bin/env bash
# Checks what `make install` and `make package` make: the tree that `make install
# PREFIX=...` gives, the contents of the .tar.gz, and the two .deb files (matchup: the
# programs; libmatchup-dev: the library for developers): their metadata and contents
# against tests/install/installed_files.txt, lintian (no error, no warning), and both
# installed with dpkg into a scratch root, where the programs run and a small project
# builds against the library through CMake and through pkg-config, as it would find
# them under /usr. Installs what it needs first (cmake/setup.sh package-check).
# Nonzero on failure.
# Usage: bash cmake/package-check.sh   (from anywhere; works in the repository)
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)
${SETUP:-sh cmake/setup.sh} package-check

work=$(mktemp -d "${TMPDIR:-/tmp}/matchup-package.XXXXXX")
trap 'rm -rf "$work"' EXIT

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
step() { echo "== $*"; }

programs_pkg=matchup
dev_pkg=libmatchup-dev
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)

# What each package holds, relative to its prefix: the install test's list.
listed=tests/install/installed_files.txt
awk '!/^#/ && NF == 2 { print $2 }' "$listed" | sort >"$work/expected"
[ -s "$work/expected" ] || { echo "FAIL: $listed is empty" >&2; exit 1; }
# expected_deb PACKAGE: the paths in that .deb, the library files in the multiarch folder.
expected_deb() {
  awk -v p="$1" -v m="$multiarch" '!/^#/ && $1 == p { sub(/^lib\//, "lib/" m "/", $2); print "usr/" $2 }' \
    "$listed" | sort
}
mapfile -t expected <"$work/expected"

step "make install PREFIX=$work/prefix"
make --no-print-directory install PREFIX="$work/prefix" >"$work/install.log" ||
  { cat "$work/install.log" >&2; fail "make install"; }
for path in "${expected[@]}"; do
  [ -e "$work/prefix/$path" ] || fail "make install: $path missing"
done

step "make package"
rm -f build/package/matchup-*.tar.gz build/package/*.deb
make --no-print-directory package
version=$(dpkg-parsechangelog -l docs/changelog -S Version)
tarball=$(ls build/package/matchup-*.tar.gz 2>/dev/null | head -n 1 || true)
deb=build/package/${programs_pkg}_${version}_$(dpkg --print-architecture).deb
dev_deb=build/package/${dev_pkg}_${version}_$(dpkg --print-architecture).deb
[ -n "$tarball" ] || { echo "FAIL: no .tar.gz was made" >&2; exit 1; }
for file in "$deb" "$dev_deb"; do
  [ -f "$file" ] || { echo "FAIL: $file was not made (version $version from docs/changelog)" >&2; exit 1; }
done
echo "made $tarball, $deb and $dev_deb"

step "contents of $(basename "$tarball")"
tar -tzf "$tarball" | sed 's|^[^/]*/||' | sed "s|^lib/$multiarch/|lib/|" >"$work/tar.list"
for path in "${expected[@]}"; do
  grep -qxF "$path" "$work/tar.list" || fail "tarball: $path missing"
done
mkdir "$work/tar"
tar -xzf "$tarball" -C "$work/tar"
top=$(ls "$work/tar")
printf 'a 1\nb 2\n' >"$work/f1"
printf 'b x\nc y\n' >"$work/f2"
[ "$("$work/tar/$top/bin/matchup" "$work/f1" "$work/f2")" = "b 2 x" ] ||
  fail "tarball: its matchup does not join"

for pkg in "$programs_pkg" "$dev_pkg"; do
  file=$deb
  [ "$pkg" = "$programs_pkg" ] || file=$dev_deb
  step "metadata and contents of $(basename "$file")"
  dpkg-deb -f "$file" >"$work/$pkg.control"
  cat "$work/$pkg.control"
  for field in Package Version Architecture Maintainer Description Section Priority; do
    grep -q "^$field: ." "$work/$pkg.control" || fail "$pkg: control field $field missing"
  done
  [ "$(dpkg-deb -f "$file" Package)" = "$pkg" ] || fail "$pkg: wrong package name"
  [ "$(dpkg-deb -f "$file" Version)" = "$version" ] ||
    fail "$pkg: version is not $version, the change log's"
  dpkg-deb -c "$file" | awk '$1 !~ /^d/ { print $NF }' | sed 's|^\./||' |
    grep -v "^usr/lib/$multiarch/cmake/matchup/matchup-targets-[a-z]*\.cmake\$" |
    sort >"$work/$pkg.list"
  expected_deb "$pkg" >"$work/$pkg.expected"
  missing=$(comm -13 "$work/$pkg.list" "$work/$pkg.expected")
  extra=$(comm -23 "$work/$pkg.list" "$work/$pkg.expected")
  [ -z "$missing" ] || fail "$pkg: missing $(echo $missing)"
  [ -z "$extra" ] || fail "$pkg: holds unlisted $(echo $extra)"
done
grep -q '^Depends: .*python3' "$work/$programs_pkg.control" ||
  fail "$programs_pkg: does not depend on python3 (prose-spellcheck)"
! grep -q '^\(Pre-\)\?Depends:' "$work/$dev_pkg.control" ||
  fail "$dev_pkg: depends on something; static libraries need nothing at run time"

step "lintian"
if lintian --display-info --fail-on error,warning "$deb" "$dev_deb" >"$work/lintian.log" 2>&1; then
  lintian_status=0
else
  lintian_status=$?
fi
grep -v '^running with root privileges' "$work/lintian.log" || true
if [ "$lintian_status" -ne 0 ] || grep -q '^[EW]: ' "$work/lintian.log"; then
  fail "lintian reports errors or warnings (status $lintian_status)"
else
  echo "lintian: no error, no warning"
fi

step "install both packages into a scratch root"
root=$work/root
if [ "$(id -u)" -eq 0 ]; then
  mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
  : >"$root/var/lib/dpkg/status"
  : >"$root/var/lib/dpkg/available"
  # The library package needs nothing; the programs need the host's C++ run time and
  # python3, which the scratch root lacks.
  dpkg --root="$root" -i "$dev_deb" >"$work/dpkg.log" 2>&1 ||
    { cat "$work/dpkg.log" >&2; fail "dpkg -i $dev_pkg"; }
  dpkg --root="$root" --force-depends -i "$deb" >>"$work/dpkg.log" 2>&1 ||
    { cat "$work/dpkg.log" >&2; fail "dpkg -i $programs_pkg"; }
  for pkg in "$programs_pkg" "$dev_pkg"; do
    dpkg-query --admindir="$root/var/lib/dpkg" -W -f='${Status}\n' "$pkg" |
      grep -qx 'install ok installed' || fail "dpkg: $pkg is not installed in the scratch root"
  done
else
  echo "not root: the packages are unpacked with dpkg-deb -x instead"
  dpkg-deb -x "$dev_deb" "$root"
  dpkg-deb -x "$deb" "$root"
fi

# The programs, their man pages and the spell check, as installed.
bin=$root/usr/bin
[ "$("$bin/matchup" -a "$work/f1" "$work/f2")" = "a 1
b 2 x
c y" ] || fail "the installed matchup does not join"
[ "$(printf 'x; /* hi */\n' | "$bin/cprose")" = "      hi   " ] || fail "the installed cprose"
[ "$(printf 'x # hi\n' | "$bin/shprose")" = "    hi" ] || fail "the installed shprose"
for page in matchup cprose shprose prose-spellcheck; do
  gzip -dc "$root/usr/share/man/man1/$page.1.gz" | grep -qx "\.Nm $page" ||
    fail "the installed man page of $page"
done
if command -v python3 >/dev/null && echo word | hunspell -a -d en_US >/dev/null 2>&1; then
  [ "$(printf 'x # a reentrant teh\n' | env -u CPROSE -u SHPROSE \
       "$bin/prose-spellcheck" -s --no-suggestions -)" = "-:1:17: teh" ] ||
    fail "the installed prose-spellcheck"
else
  echo "the installed prose-spellcheck is not run (it needs python3 and hunspell-en-us)"
fi

# The library as another project finds it under /usr, with the scratch root standing
# for /: CMake searches its usual prefixes under the root, and pkg-config its usual
# folders.
consumer=$repo/tests/install/consumer
if cmake -S "$consumer" -B "$work/consumer" -DCMAKE_FIND_ROOT_PATH="$root" \
     -DCMAKE_FIND_ROOT_PATH_MODE_PACKAGE=ONLY >"$work/consumer.log" 2>&1 &&
   cmake --build "$work/consumer" >>"$work/consumer.log" 2>&1; then
  found=$(sed -n 's/^matchup_DIR:PATH=//p' "$work/consumer/CMakeCache.txt")
  [ "$found" = "$root/usr/lib/$multiarch/cmake/matchup" ] ||
    fail "CMake found matchup in '$found'"
  [ "$(printf 'p,q\n' | "$work/consumer/consumer")" = "3 beta
q" ] || fail "the consumer of the installed library"
else
  cat "$work/consumer.log" >&2
  fail "a project does not build against the installed library through CMake"
fi
pc_path=$(pkg-config --variable pc_path pkg-config | tr ':' '\n' | sed "s|^|$root|" | paste -sd:)
if pc_flags=$(PKG_CONFIG_LIBDIR=$pc_path pkg-config --cflags --libs matchup) &&
   c++ -o "$work/consumer-pc" "$consumer/main.cc" $pc_flags >"$work/consumer-pc.log" 2>&1; then
  [ "$(printf 'p,q\n' | "$work/consumer-pc")" = "3 beta
q" ] || fail "the consumer of the installed library, built through pkg-config"
else
  cat "$work/consumer-pc.log" >&2 2>/dev/null || true
  fail "a project does not build with pkg-config's flags for the installed library"
fi

# The library example of the README, built the same two ways.
example=$repo/examples/library
example_out="3: [c1] [Ann] [Oslo]
3: [c2] [Bob] []
3: [c5] [Eve, Jr.] [Lima]
1: [c6]"
if cmake -S "$example" -B "$work/example" -DCMAKE_FIND_ROOT_PATH="$root" \
     -DCMAKE_FIND_ROOT_PATH_MODE_PACKAGE=ONLY >"$work/example.log" 2>&1 &&
   cmake --build "$work/example" >>"$work/example.log" 2>&1; then
  [ "$(cd "$example" && "$work/example/fields_example" contacts.csv)" = "$example_out" ] ||
    fail "the library example, built against the installed library"
else
  cat "$work/example.log" >&2
  fail "the library example does not build against the installed library through CMake"
fi
if c++ -o "$work/example-pc" "$example/fields_example.cc" $pc_flags >"$work/example-pc.log" 2>&1; then
  [ "$(cd "$example" && "$work/example-pc" contacts.csv)" = "$example_out" ] ||
    fail "the library example, built through pkg-config"
else
  cat "$work/example-pc.log" >&2
  fail "the library example does not build with pkg-config's flags"
fi

if [ "$(id -u)" -eq 0 ]; then
  step "remove both packages from the scratch root"
  dpkg --root="$root" -r "$programs_pkg" "$dev_pkg" >"$work/dpkg-r.log" 2>&1 ||
    { cat "$work/dpkg-r.log" >&2; fail "dpkg -r"; }
  left=$(cd "$root" && find usr -mindepth 1 2>/dev/null || true)
  [ -z "$left" ] || fail "left behind after dpkg -r: $(echo $left)"
fi

if [ "$failures" -ne 0 ]; then
  echo "package check: $failures failure(s)" >&2
  exit 1
fi
echo "package check: all fine"
