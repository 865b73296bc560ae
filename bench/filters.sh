#!/bin/sh
# Times cprose and shprose against cat and `tr -c '\n\r' ' '` (a byte-for-byte mapping
# of the same size) on a C corpus and a shell corpus assembled from the sources found on
# this machine, and prints each command's speed and its ratio to the others of the run.
# Usage: bench/filters.sh [BUILD_DIR]     (default build/release; built when missing)
# Environment: BENCH_DIR (corpora, default /tmp/matchup-bench/filters), BENCH_ROUNDS (best of,
# default 3), BENCH_C_MB (default 256), BENCH_SH_MB (default 64).
set -eu
cd "$(dirname "$0")/.."
build=${1:-build/release}
dir=${BENCH_DIR:-/tmp/matchup-bench/filters}
rounds=${BENCH_ROUNDS:-3}
c_mb=${BENCH_C_MB:-256}
sh_mb=${BENCH_SH_MB:-64}

if [ ! -x "$build/filters/cprose" ] || [ ! -x "$build/filters/shprose" ]; then
  if ! command -v cmake >/dev/null || ! command -v ninja >/dev/null; then
    echo "filters.sh: $build has no cprose and shprose, and cmake or ninja is missing to" \
      "build them: run make build first (it installs what the build needs)" >&2
    exit 1
  fi
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" --target cprose shprose >/dev/null
fi
mkdir -p "$dir"

# Writes the files listed on standard input, over and over, into $1 until it holds at
# least $2 MB. A corpus already big enough from an earlier run is kept.
assemble() {
  list=$dir/list.$$
  cat > "$list"
  want=$(($2 * 1000000))
  if [ -f "$1" ] && [ "$(wc -c < "$1")" -ge "$want" ]; then rm -f "$list"; return; fi
  if [ ! -s "$list" ]; then echo "no source files found for $1" >&2; exit 1; fi
  : > "$1.tmp"
  while [ "$(wc -c < "$1.tmp")" -lt "$want" ]; do
    xargs cat < "$list" >> "$1.tmp" 2>/dev/null || true
  done
  mv "$1.tmp" "$1"
  rm -f "$list"
}

c_corpus=$dir/corpus.c
sh_corpus=$dir/corpus.sh
find /usr/include -type f -name '*.h' 2>/dev/null | sort | assemble "$c_corpus" "$c_mb"
# Shell scripts: regular files whose first line names a shell as their interpreter.
for f in /usr/bin/* /etc/* /etc/*/* /etc/*/*/*; do
  [ -f "$f" ] && [ -r "$f" ] || continue
  case $(head -c 80 "$f" 2>/dev/null | head -n 1) in
    '#!'*sh|'#!'*sh' '*) printf '%s\n' "$f" ;;
  esac
done 2>/dev/null | assemble "$sh_corpus" "$sh_mb"

now() {
  if [ -n "${EPOCHREALTIME:-}" ]; then echo "$EPOCHREALTIME"; else date +%s.%N; fi
}

# Prints the best wall time of $rounds runs of the command "$@" < $corpus > /dev/null.
best_time() {
  best=
  i=0
  while [ "$i" -lt "$rounds" ]; do
    start=$(now)
    "$@" < "$corpus" > /dev/null
    end=$(now)
    best=$(awk -v s="$start" -v e="$end" -v b="$best" \
      'BEGIN { t = e - s; if (b == "" || t < b) b = t; printf "%.4f", b }')
    i=$((i + 1))
  done
  echo "$best"
}

report() {
  corpus=$1
  bytes=$(wc -c < "$corpus")
  cat "$corpus" > /dev/null  # into the page cache before the first timing
  t_cat=$(best_time cat)
  t_tr=$(best_time tr -c '\n\r' ' ')
  t_c=$(best_time "$build/filters/cprose")
  t_sh=$(best_time "$build/filters/shprose")
  awk -v name="$2" -v path="$corpus" -v bytes="$bytes" \
      -v cat="$t_cat" -v tr="$t_tr" -v c="$t_c" -v sh="$t_sh" 'BEGIN {
    printf "\n%s corpus %s: %.1f MB\n", name, path, bytes / 1e6
    printf "  %-22s %9s %10s %8s %8s\n", "command", "seconds", "MB/s", "vs tr", "vs cat"
    n = split("cat|tr -c '"'"'\\n\\r'"'"' '"'"' '"'"'|cprose|shprose", names, "|")
    t[1] = cat; t[2] = tr; t[3] = c; t[4] = sh
    for (i = 1; i <= n; i++)
      printf "  %-22s %9.3f %10.1f %8.2f %8.2f\n", names[i], t[i], bytes / 1e6 / t[i],
             tr / t[i], cat / t[i]
  }'
}

echo "best of $rounds runs, input from the corpus file, output to /dev/null; MB = 10^6 bytes"
echo "a ratio above 1 means faster than that command"
report "$c_corpus" C
report "$sh_corpus" Shell
