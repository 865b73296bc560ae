#!/bin/sh
# Installs the Debian packages that a kind of work needs and that are missing, so that
# `make demo` and `make check` work on a fresh Debian machine. The kinds:
#   build    the build and `make demo`: compiler, CMake, Ninja, make, GoogleTest
#   check    build, and what every test needs so that none skips: mandoc (the man
#            pages), hunspell with its en_US and en_GB dictionaries, codespell (its list
#            of misspellings) and python3 (the spell check), pkgconf (the pkg-config
#            consumer of the installed library)
#   fuzz     build, and clang with its libFuzzer and sanitizer runtimes
#   package  build, and dpkg-dev and file (the .deb's dependencies)
#   package-check  package, and lintian and pkgconf (cmake/package-check.sh)
#   lint     build, and clang-format and clang-tidy
#   windows  build, and the mingw-w64 cross compiler, Wine and python3 (to read results)
#   ci       all of these
# It installs nothing when nothing is missing. As root it runs apt-get, else it runs
# apt-get through sudo when sudo is there, else it stops (status 1) with the line to
# run as root. Where there is no dpkg (not Debian) it says what to install and goes on.
# Usage: sh cmake/setup.sh KIND...
set -eu

build="cmake ninja-build g++ make libgtest-dev libgmock-dev"
check="mandoc hunspell hunspell-en-us hunspell-en-gb codespell python3 pkgconf"
fuzz="clang libclang-rt-14-dev"
package="dpkg-dev file"
package_check="lintian pkgconf"
lint="clang-format clang-tidy"
windows="g++-mingw-w64-x86-64-posix wine64 wine python3"

[ $# -gt 0 ] || { echo "usage: sh cmake/setup.sh build|check|fuzz|package|package-check|lint|windows|ci..." >&2; exit 2; }
wanted=$build
for kind in "$@"; do
  case $kind in
    build) ;;
    check) wanted="$wanted $check" ;;
    fuzz) wanted="$wanted $fuzz" ;;
    package) wanted="$wanted $package" ;;
    package-check) wanted="$wanted $package $package_check" ;;
    lint) wanted="$wanted $lint" ;;
    windows) wanted="$wanted $windows" ;;
    ci) wanted="$wanted $check $fuzz $package $package_check $lint $windows" ;;
    *) echo "setup: unknown kind '$kind' (build, check, fuzz, package, package-check," \
         "lint, windows, ci)" >&2; exit 2 ;;
  esac
done

if ! command -v dpkg-query >/dev/null 2>&1 || ! command -v apt-get >/dev/null 2>&1; then
  echo "setup: not a Debian system; installing nothing. Make sure these (or their" \
    "equivalents) are installed: $wanted" >&2
  exit 0
fi

missing=
for pkg in $wanted; do
  case " $missing " in *" $pkg "*) continue ;; esac
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  case $status in
    *" ok installed") ;;
    *) missing="$missing $pkg" ;;
  esac
done
[ -n "$missing" ] || exit 0

install="apt-get install -y --no-install-recommends$missing"
echo "setup: installing the missing Debian packages:$missing"
if [ "$(id -u)" -eq 0 ]; then
  as_root=
elif command -v sudo >/dev/null 2>&1; then
  as_root=sudo
else
  echo "setup: these Debian packages are missing:$missing" >&2
  echo "setup: run as root, then try again:" >&2
  echo "  apt-get update && $install" >&2
  exit 1
fi
# Wait for another apt or dpkg run to end rather than fail on its lock.
if $as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 -qq update &&
   $as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 -qq \
     install -y --no-install-recommends $missing; then
  exit 0
fi
echo "setup: installing failed; run as root, then try again:" >&2
echo "  apt-get update && $install" >&2
exit 1
