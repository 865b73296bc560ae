#!/usr/bin/env bash
# Builds the packages with `make package` and checks them: the contents of the .tar.gz,
# the metadata and contents of the .deb and, when run as root on a machine with dpkg,
# that the .deb installs (programs, man page, library through CMake and pkg-config),
# works and removes cleanly.
# Also checks `make install PREFIX=...` into a temporary prefix. Nonzero on failure.
# Usage: bash cmake/package-check.sh   (from anywhere; works in the repository)
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/matchup-package.XXXXXX")
installed_by_us=
cleanup() {
  if [ -n "$installed_by_us" ]; then dpkg -r matchup >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
step() { echo "== $*"; }

# What every package holds, relative to its prefix: the install test's list.
mapfile -t expected < <(grep -v '^#' tests/install/installed_files.txt)
[ "${#expected[@]}" -gt 0 ] || { echo "FAIL: tests/install/installed_files.txt is empty" >&2; exit 1; }

step "make install PREFIX=$work/prefix"
make --no-print-directory install PREFIX="$work/prefix" >"$work/install.log" ||
  { cat "$work/install.log" >&2; fail "make install"; }
for path in "${expected[@]}"; do
  [ -e "$work/prefix/$path" ] || fail "make install: $path missing"
done

step "make package"
rm -f build/release/matchup-*.tar.gz build/release/matchup_*.deb
make --no-print-directory package
tarball=$(ls build/release/matchup-*.tar.gz 2>/dev/null | head -n 1 || true)
deb=$(ls build/release/matchup_*.deb 2>/dev/null | head -n 1 || true)
[ -n "$tarball" ] || { echo "FAIL: no .tar.gz was made" >&2; exit 1; }
[ -n "$deb" ] || { echo "FAIL: no .deb was made" >&2; exit 1; }
echo "made $tarball and $deb"

step "contents of $(basename "$tarball")"
tar -tzf "$tarball" | sed 's|^[^/]*/||' >"$work/tar.list"
for path in "${expected[@]}"; do
  grep -qxF "$path" "$work/tar.list" || fail "tarball: $path missing"
done
mkdir "$work/tar"
tar -xzf "$tarball" -C "$work/tar"
top=$(ls "$work/tar")
for page in matchup cprose shprose prose-spellcheck; do
  gzip -t "$work/tar/$top/share/man/man1/$page.1.gz" || fail "tarball: $page.1.gz is not gzip"
done
printf 'a 1\nb 2\n' >"$work/f1"
printf 'b x\nc y\n' >"$work/f2"
[ "$("$work/tar/$top/bin/matchup" "$work/f1" "$work/f2")" = "b 2 x" ] ||
  fail "tarball: its matchup does not join"

step "metadata and contents of $(basename "$deb")"
dpkg-deb -I "$deb" control >"$work/control"
cat "$work/control"
for field in Package Version Architecture Maintainer Description Section Depends; do
  grep -q "^$field: ." "$work/control" || fail "deb: control field $field missing"
done
grep -qx 'Package: matchup' "$work/control" || fail "deb: package name is not matchup"
dpkg-deb -c "$deb" | awk '{print $NF}' | sed 's|^\./||' >"$work/deb.list"
for path in "${expected[@]}"; do
  grep -qxF "usr/$path" "$work/deb.list" || fail "deb: /usr/$path missing"
done
if grep -v '^usr/' "$work/deb.list" | grep -q .; then
  fail "deb: files outside /usr: $(grep -v '^usr/' "$work/deb.list" | tr '\n' ' ')"
fi

step "install and remove the .deb"
if [ "$(id -u)" -ne 0 ] || ! command -v dpkg >/dev/null; then
  echo "SKIP: installing the .deb needs root and dpkg"
elif dpkg-query -W -f='${Status}' matchup 2>/dev/null | grep -q 'ok installed'; then
  echo "SKIP: a matchup package is installed already; it is left alone"
elif [ -e /usr/bin/matchup ] || [ -e /usr/lib/libmatchup_fields.a ]; then
  echo "SKIP: /usr already holds matchup files that no package owns; they are left alone"
else
  dpkg -i "$deb"
  installed_by_us=yes
  dpkg-query -W -f='${Status}\n' matchup | grep -q 'install ok installed' ||
    fail "dpkg: matchup is not installed after dpkg -i"
  if grep -rqs 'path-exclude=/usr/share/man' /etc/dpkg/dpkg.cfg.d; then
    echo "SKIP: dpkg here is set to leave out man pages"
  elif command -v man >/dev/null; then
    page=$(man -w matchup 2>/dev/null || true)
    [ "$page" = /usr/share/man/man1/matchup.1.gz ] || fail "man -w matchup gave '$page'"
    man matchup 2>/dev/null | grep -q 'join two text files' || fail "man matchup shows no page"
  else
    [ -f /usr/share/man/man1/matchup.1.gz ] || fail "/usr/share/man/man1/matchup.1.gz missing"
  fi
  [ "$(command -v matchup)" = /usr/bin/matchup ] || fail "matchup is not /usr/bin/matchup"
  [ "$(matchup -a "$work/f1" "$work/f2")" = "a 1
b 2 x
c y" ] || fail "the installed matchup does not join"
  [ "$(printf 'x; /* hi */\n' | cprose)" = "      hi   " ] || fail "the installed cprose"
  [ "$(printf 'x # hi\n' | shprose)" = "    hi" ] || fail "the installed shprose"
  if command -v python3 >/dev/null && echo word | hunspell -a -d en_US >/dev/null 2>&1; then
    [ "$(printf 'x # a reentrant teh\n' | env -u CPROSE -u SHPROSE \
         prose-spellcheck -s --no-suggestions -)" = "-:1:17: teh" ] ||
      fail "the installed prose-spellcheck"
  fi
  # The library as another project finds it under /usr.
  if cmake -S "$repo/tests/install/consumer" -B "$work/consumer" >"$work/consumer.log" 2>&1 &&
     cmake --build "$work/consumer" >>"$work/consumer.log" 2>&1; then
    [ "$(printf 'p,q\n' | "$work/consumer/consumer")" = "3 beta
q" ] || fail "the consumer of the installed library"
  else
    cat "$work/consumer.log" >&2
    fail "a project does not build against the installed library"
  fi
  if ! command -v pkg-config >/dev/null; then
    fail "pkg-config is missing (apt-get install pkgconf)"
  elif pc_flags=$(pkg-config --cflags --libs matchup) &&
       c++ -o "$work/consumer-pc" "$repo/tests/install/consumer/main.cc" $pc_flags \
         >"$work/consumer-pc.log" 2>&1; then
    [ "$(printf 'p,q\n' | "$work/consumer-pc")" = "3 beta
q" ] || fail "the consumer of the installed library, built through pkg-config"
  else
    cat "$work/consumer-pc.log" >&2 2>/dev/null || true
    fail "a project does not build with pkg-config's flags for the installed library"
  fi

  dpkg -r matchup
  installed_by_us=
  if dpkg-query -W -f='${Status}' matchup 2>/dev/null | grep -q 'ok installed'; then
    fail "dpkg: matchup still installed after dpkg -r"
  fi
  while read -r path; do
    case $path in */) continue ;; esac
    [ ! -e "/$path" ] || fail "/$path is still there after dpkg -r"
  done <"$work/deb.list"
  [ ! -d /usr/lib/cmake/matchup ] || fail "/usr/lib/cmake/matchup is still there after dpkg -r"
  [ ! -d /usr/include/matchup ] || fail "/usr/include/matchup is still there after dpkg -r"
fi

if [ "$failures" -ne 0 ]; then
  echo "package check: $failures failure(s)" >&2
  exit 1
fi
echo "package check: all fine"
