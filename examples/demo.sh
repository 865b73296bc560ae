#!/bin/sh
# Runs the tools on the bundled examples and shows what they produce.
# Usage: examples/demo.sh BUILD_DIR
set -eu
build=${1:-build/release}
here=$(dirname "$0")
show() {
  printf '\n$ %s\n' "$*"
  "$@"
}
cd "$here"
m="../$build/join/matchup"
show cat people.txt
show cat phones.txt
show "$m" people.txt phones.txt
show "$m" -a people.txt phones.txt
show "$m" -a1 -e none -o 1.1 2.2 1.2 people.txt phones.txt
if [ -x "../$build/filters/cprose" ]; then
  printf '\n$ cprose < hello.c\n'; "../$build/filters/cprose" < hello.c
  printf '\n$ shprose < greet.sh\n'; "../$build/filters/shprose" < greet.sh
fi
