#!/bin/sh
# Runs every benchmark: the join, then the filters. Inputs are generated under /tmp.
set -eu
cd "$(dirname "$0")/.."
bash bench/join.sh "$@"
sh bench/filters.sh
