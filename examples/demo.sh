#!/bin/sh
# Runs the four programs on the bundled examples and shows what they produce.
# Usage: examples/demo.sh BUILD_DIR
set -eu
build=$(cd "${1:-build/release}" && pwd)
cd "$(dirname "$0")"
source=$(cd .. && pwd)
PATH="$build/join:$build/filters:$source/spellcheck:$PATH"
unset CPROSE SHPROSE
# show COMMAND: prints the command as typed, then runs it; a status other than 0 is
# said, not taken for a failure of the demo.
show() {
  printf '\n$ %s\n' "$*"
  sh -c "$*" || echo "(status $?)"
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
show cat backup.sh
show prose-spellcheck backup.sh hello.c greet.sh
