#!/bin/sh
# Runs the tools on the bundled examples and shows what they produce.
# Usage: examples/demo.sh BUILD_DIR
set -eu
build=$(cd "${1:-build/release}" && pwd)
cd "$(dirname "$0")"
PATH="$build/join:$build/filters:$PATH"
show() {
  printf '\n$ %s\n' "$*"
  sh -c "$*"
}
show cat people.txt
show cat phones.txt
show matchup people.txt phones.txt
show matchup -a people.txt phones.txt
show matchup -a1 -e none -o 1.1 2.2 1.2 people.txt phones.txt
show cat hello.c
show 'cprose < hello.c'
show cat greet.sh
show 'shprose < greet.sh'
