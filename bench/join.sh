#!/usr/bin/env bash
# The join benchmark: times matchup against its peers on large sorted inputs, side by
# side in one run, and checks its targets.
#
# Usage: bench/join.sh [--regen] [--runs N] [--no-build] [--help]
#
#   --regen     write the input files again even when they exist
#   --runs N    timed runs of each command (default 5; the awk joins take 3, see below)
#   --no-build  use the matchup and read_fields_speed binaries as they are; do not
#               build them
#
# Environment:
#   MATCHUP           the matchup binary (default: build/release/join/matchup, which is
#                     built with the release preset first, incrementally, so that the
#                     current source is measured; --no-build skips that)
#   READ_FIELDS_SPEED the library's own benchmark program (default:
#                     build/release/bench/read_fields_speed, built as matchup is)
#   BENCH_DIR         where the inputs live (default /tmp/matchup-bench; never the
#                     repository); they are reused between runs
#   BENCH_LINES       lines per input file (default 2000000)
#   BENCH_AWK_RUNS    timed runs of each awk hash join (default 3; they take seconds;
#                     0 leaves the awk joins out of the timing)
#   BENCH_NO_HYPERFINE=1  time with date +%s.%N even if hyperfine is installed
#   BENCH_MAXRSS=proc     read peak memory from /proc even if /usr/bin/time is installed
#
# Inputs (bench/gen_join_data.py, sorted in byte order on the key and as whole lines,
# checked with LC_ALL=C sort -c after writing): one-to-one keys with 30% unpaired on
# each side; many-to-many groups of 1-5 lines on both sides, and the same lines after a
# first field (the same in every line of a file), joined on the second; 20-field
# lines; comma-separated lines with empty fields; long lines (a key, then 100-300 bytes
# of words); aligned columns (fixed widths padded with runs of blanks, some trailing
# blanks); and file 2 with a group of BENCH_LINES/2 equal keys joined with 3 lines of
# file 1, for peak memory.
#
# For each input set it times, with output to /dev/null: cat of both files (the floor),
# LC_ALL=C comm -12 (a merge of two sorted files that does less work than a join),
# an awk hash join of the same inner join (mawk and gawk, those installed), and the
# matchup variants. The commands of one input set run in rounds, every command once a
# round after an untimed warm-up round, so that bursts of load on a shared machine
# fall on all of them alike; each run is timed by hyperfine (--runs 1, no shell) when it
# is installed, else by date +%s.%N around it. It prints the median and the fastest
# wall time of each command, its median CPU time (user+system, hyperfine only; less
# disturbed by other load), the ratios of its median CPU time, least CPU time and
# median wall time to those of comm -12 on the same files (the least CPU times are the
# steadiest on a machine that others load in bursts), and the target verdicts
# (PASS/MISS), which use the ratios of median CPU time (of wall time when only date is
# there to time with). Peak
# memory is the max RSS from /usr/bin/time -f %M (the `time` package), else VmHWM read
# from /proc while the command runs, else skipped. Last it measures the field library
# alone: readFields over the one-to-one file 1, in MB of input per CPU second.
#
# The script installs nothing. It needs python3 (for the inputs); it uses hyperfine
# and /usr/bin/time when they are there and says how to get what it misses.
#
# Before timing, matchup's output is compared with the awk join's on the one-to-one,
# many-to-many (first and second field), comma, long-line and aligned inputs
# (OK / DIFFERS); the run stops if they differ.
# The script exits 0 when it has measured, whatever the target verdicts.

set -euo pipefail
export LC_ALL=C

die() { printf 'join.sh: %s\n' "$*" >&2; exit 1; }
note() { printf '%s\n' "$*" >&2; }

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)

regen=0
build=1
runs=5
while [ $# -gt 0 ]; do
  case $1 in
    --regen) regen=1 ;;
    --no-build) build=0 ;;
    --runs) [ $# -ge 2 ] || die "--runs needs a number"; runs=$2; shift ;;
    --runs=*) runs=${1#--runs=} ;;
    -h|--help) sed -n '2,/^$/s/^# \{0,1\}//p' "$0"; exit 0 ;;
    *) die "unknown argument: $1 (see --help)" ;;
  esac
  shift
done
case $runs in ''|*[!0-9]*|0) die "--runs wants a positive number" ;; esac
awk_runs=${BENCH_AWK_RUNS:-3}
case $awk_runs in ''|*[!0-9]*) die "BENCH_AWK_RUNS wants a number" ;; esac
lines=${BENCH_LINES:-2000000}
bench_dir=${BENCH_DIR:-/tmp/matchup-bench}
case $bench_dir in /*) ;; *) bench_dir=$PWD/$bench_dir ;; esac
case $bench_dir in "$root"|"$root"/*) die "BENCH_DIR must lie outside the repository" ;; esac

# --- the binary ----------------------------------------------------------------------
if [ -n "${MATCHUP:-}" ]; then
  matchup=$MATCHUP
  if [ ! -x "$matchup" ]; then die "MATCHUP=$matchup is not an executable file"; fi
else
  matchup=$root/build/release/join/matchup
  if [ "$build" = 1 ] || [ ! -x "$matchup" ]; then
    note "building matchup (release preset)"
    if ! (cd "$root" && cmake --preset release >/dev/null &&
          cmake --build --preset release --target matchup read_fields_speed >/dev/null); then
      [ -x "$matchup" ] ||
        die "the build failed and there is no $matchup (make build installs what the build needs)"
      note "warning: the build failed; measuring the binary already there"
    fi
  fi
fi
speed=${READ_FIELDS_SPEED:-$root/build/release/bench/read_fields_speed}
case $matchup in /*) ;; *) matchup=$PWD/$matchup ;; esac
case "$matchup$bench_dir" in *[[:space:]]*) die "paths with blanks are not supported" ;; esac

# --- the tools -----------------------------------------------------------------------
command -v python3 >/dev/null ||
  die "python3 is missing; it writes the inputs (apt-get install python3)"
if [ -z "${BENCH_NO_HYPERFINE:-}" ] && ! command -v hyperfine >/dev/null; then
  note "no hyperfine: timing with date +%s.%N, without CPU times (apt-get install hyperfine)"
fi

# --- the inputs ----------------------------------------------------------------------
data=$bench_dir/lines-$lines
stamp="$(cksum <"$here/gen_join_data.py") lines=$lines"
if [ "$regen" = 1 ] || [ "$(cat "$data/.complete" 2>/dev/null)" != "$stamp" ]; then
  note "writing the inputs under $data"
  rm -rf "$data"
  mkdir -p "$data"
  start=$(date +%s)
  python3 "$here/gen_join_data.py" "$data" "$lines"
  for f in one1 one2 many1 many2 wide1 wide2 long1 long2 aligned1 aligned2 big1 big2; do
    sort -c "$data/$f" && sort -c -s -k1,1 "$data/$f" || die "$f is not sorted"
  done
  for f in keyed1 keyed2; do
    sort -c "$data/$f" && sort -c -s -k2,2 "$data/$f" || die "$f is not sorted"
  done
  for f in csv1 csv2; do
    sort -c "$data/$f" && sort -c -s -t, -k1,1 "$data/$f" || die "$f is not sorted"
  done
  printf '%s\n' "$stamp" >"$data/.complete"
  note "inputs written and checked sorted in $(( $(date +%s) - start )) s"
else
  note "reusing the inputs under $data (--regen writes them again)"
fi

# The inner join as a hash join: file 2 into a table, file 1 streamed. Output as
# matchup's: the key, file 1's other fields, file 2's other fields, joined by OFS,
# lines in file 1's order and within a key in file 2's order. The key is field kf
# (default 1): the fields before it move one on, over it, and the first is emptied.
cat >"$data/hashjoin.awk" <<'EOF'
BEGIN { if (!kf) kf = 1 }
NR == FNR {
  k = $kf; for (i = kf; i > 1; i--) $i = $(i - 1); $1 = ""
  if (k in n) { n[k]++; h[k] = h[k] SUBSEP $0 } else { n[k] = 1; h[k] = $0 }
  next
}
$kf in n {
  k = $kf; for (i = kf; i > 1; i--) $i = $(i - 1); $1 = ""
  if (n[k] == 1) print k $0 h[k]
  else { m = split(h[k], p, SUBSEP); for (i = 1; i <= m; i++) print k $0 p[i] }
}
EOF

awks=()
for a in mawk gawk; do command -v "$a" >/dev/null && awks+=("$a"); done
if [ ${#awks[@]} -eq 0 ] && command -v awk >/dev/null; then awks=(awk); fi
[ ${#awks[@]} -gt 0 ] || note "no awk found: the awk hash join is not measured"

# awk_cmd AWK SET [SEPARATOR [KEY_FIELD]]: the hash join command for files SET1 and
# SET2.
awk_cmd() {
  local sep=${3:-} kf=${4:-1}
  if [ -n "$sep" ]; then
    printf '%s -F%s -v OFS=%s -v kf=%s -f %s %s %s' "$1" "$sep" "$sep" "$kf" "$data/hashjoin.awk" "$data/${2}2" "$data/${2}1"
  else
    printf '%s -v kf=%s -f %s %s %s' "$1" "$kf" "$data/hashjoin.awk" "$data/${2}2" "$data/${2}1"
  fi
}

# --- sanity: matchup's output against the awk join's --------------------------------
# run_words CMD: runs a command given as blank-separated words (no blanks inside them).
run_words() { local -a w; read -ra w <<<"$1"; "${w[@]}"; }

check_same() {  # check_same LABEL MATCHUP_CMD AWK_CMD
  local m a
  m=$(run_words "$2" | cksum) || die "$2 failed"
  a=$(run_words "$3" | cksum) || die "$3 failed"
  if [ "$m" = "$a" ]; then
    printf '  %-34s OK\n' "$1"
  elif [ "$(run_words "$2" | sort | cksum)" = "$(run_words "$3" | sort | cksum)" ]; then
    printf '  %-34s OK (same lines, other order)\n' "$1"
  else
    printf '  %-34s DIFFERS\n' "$1"
    note "first differences (< matchup, > awk):"
    diff <(run_words "$2") <(run_words "$3") | head -n 10 >&2 || true
    return 1
  fi
}

printf '\nmatchup join benchmark  %s\n' "$(date -u '+%Y-%m-%d %H:%M UTC')"
printf 'binary %s (%s)\n' "$matchup" \
  "$(git -C "$root" describe --always --dirty 2>/dev/null || echo 'no git')"
printf 'inputs %s, %s lines per file; %s cores; load average %s\n' "$data" "$lines" \
  "$(nproc 2>/dev/null || echo '?')" "$(cut -d' ' -f1-3 /proc/loadavg 2>/dev/null || echo '?')"

printf '\nsame output as the awk hash join:\n'
if [ ${#awks[@]} -gt 0 ]; then
  ok=1
  check_same "one-to-one" "$matchup $data/one1 $data/one2" "$(awk_cmd "${awks[0]}" one)" || ok=0
  check_same "many-to-many" "$matchup $data/many1 $data/many2" "$(awk_cmd "${awks[0]}" many)" || ok=0
  check_same "many-to-many, second field" "$matchup -j 2 $data/keyed1 $data/keyed2" "$(awk_cmd "${awks[0]}" keyed "" 2)" || ok=0
  check_same "comma-separated (-t,)" "$matchup -t, $data/csv1 $data/csv2" "$(awk_cmd "${awks[0]}" csv ,)" || ok=0
  check_same "long lines" "$matchup $data/long1 $data/long2" "$(awk_cmd "${awks[0]}" long)" || ok=0
  check_same "aligned columns" "$matchup $data/aligned1 $data/aligned2" "$(awk_cmd "${awks[0]}" aligned)" || ok=0
  [ "$ok" = 1 ] || die "matchup's output differs from the awk join's: not timing a wrong result"
else
  printf '  skipped (no awk)\n'
fi

# --- timing --------------------------------------------------------------------------
declare -A median fastest cpu cpuleast label bytes
order=()
use_hyperfine=0
if [ -z "${BENCH_NO_HYPERFINE:-}" ] && command -v hyperfine >/dev/null; then use_hyperfine=1; fi

# time_group RUNS WARMUP ID CMD [ID CMD ...]: times the commands in rounds, each round
# running every command once in an order that turns by one from round to round, so
# that a burst of load on the shared machine falls on all of them alike; WARMUP rounds
# first are not counted. Sets median[ID] and
# fastest[ID] in seconds.
time_group() {
  local n=$1 warm=$2; shift 2
  local -a ids=() cmds=()
  while [ $# -gt 0 ]; do ids+=("$1"); cmds+=("$2"); shift 2; done
  note "timing: ${ids[*]}"
  local round i id t0 t1 times_dir=$data/.times csv=$data/.hyperfine.csv
  rm -rf "$times_dir"; mkdir -p "$times_dir"
  for ((round = 0; round < n + warm; round++)); do
    if [ "$use_hyperfine" = 1 ]; then
      # The order turns by one each round, so that no command always runs in the same
      # place (the command run right after another may be timed slower).
      local -a args=()
      local k count=${#ids[@]}
      for ((k = 0; k < count; k++)); do
        i=$(((k + round) % count))
        args+=(-n "${ids[$i]}" "${cmds[$i]}")
      done
      if ! hyperfine -N --style none --runs 1 --export-csv "$csv" "${args[@]}" \
          >"$data/.hyperfine.log" 2>&1; then
        cat "$data/.hyperfine.log" >&2
        die "a timed command failed"
      fi
      if [ "$round" -ge "$warm" ]; then
        while IFS=, read -r id mean _sd _median user system _rest; do
          [ "$id" = command ] || echo "$mean $user $system" >>"$times_dir/$id"
        done <"$csv"
      fi
    else
      local k count=${#ids[@]}
      for ((k = 0; k < count; k++)); do
        i=$(((k + round) % count))
        t0=$(date +%s.%N)
        run_words "${cmds[$i]}" >/dev/null || die "${cmds[$i]} failed"
        t1=$(date +%s.%N)
        if [ "$round" -ge "$warm" ]; then
          echo "$t0 $t1" | awk '{ printf "%.6f -\n", $2 - $1 }' >>"$times_dir/${ids[$i]}"
        fi
      done
    fi
  done
  for id in "${ids[@]}"; do
    read -r median[$id] fastest[$id] < <(sort -g "$times_dir/$id" | awk '
      { v[NR] = $1 }
      END { print ((NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2), v[1] }')
    read -r cpu[$id] cpuleast[$id] < <(awk '$2 != "-" { print $2 + $3 }' "$times_dir/$id" | sort -g | awk '
      { v[NR] = $1 }
      END { if (NR) printf "%.3f %.3f\n", (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2, v[1]; else print "- -" }')
  done
}

# add ID LABEL: a row of the table, in order.
add() { order+=("$1"); label[$1]=$2; }

m=$matchup
for set in one many keyed wide csv long aligned; do
  f1=$data/${set}1 f2=$data/${set}2
  bytes[$set]=$(( $(wc -c <"$f1") + $(wc -c <"$f2") ))
  ids=("$set.cat" "cat $f1 $f2" "$set.comm" "env LC_ALL=C comm -12 $f1 $f2")
  add "$set.cat" "cat f1 f2 (floor)"
  add "$set.comm" "LC_ALL=C comm -12 f1 f2"
  case $set in
    one|many)
      ids+=("$set.m" "$m $f1 $f2" "$set.ma" "$m -a $f1 $f2")
      add "$set.m" "matchup f1 f2"; add "$set.ma" "matchup -a f1 f2" ;;
    keyed)
      ids+=("$set.m" "$m -j 2 $f1 $f2" "$set.mo" "$m -j 2 -o 1.3 2.3 $f1 $f2")
      add "$set.m" "matchup -j 2 f1 f2"; add "$set.mo" "matchup -j 2 -o 1.3 2.3 f1 f2" ;;
    wide)
      ids+=("$set.m" "$m $f1 $f2" "$set.mo" "$m -o 1.1 2.3 $f1 $f2")
      add "$set.m" "matchup f1 f2"; add "$set.mo" "matchup -o 1.1 2.3 f1 f2" ;;
    csv)
      ids+=("$set.m" "$m -t, $f1 $f2" "$set.ma" "$m -t, -a $f1 $f2")
      add "$set.m" "matchup -t, f1 f2"; add "$set.ma" "matchup -t, -a f1 f2" ;;
    long|aligned)
      ids+=("$set.m" "$m $f1 $f2")
      add "$set.m" "matchup f1 f2" ;;
  esac
  time_group "$runs" 1 "${ids[@]}"
  case $set in one|many|csv) ;; *) continue ;; esac
  if [ ${#awks[@]} -gt 0 ] && [ "$awk_runs" -gt 0 ]; then
    ids=()
    sep=; [ "$set" = csv ] && sep=,
    for a in "${awks[@]}"; do
      ids+=("$set.$a" "$(awk_cmd "$a" "$set" "$sep")")
      add "$set.$a" "$a hash join${sep:+ -F,}"
    done
    time_group "$awk_runs" 0 "${ids[@]}"
  fi
done

# --- peak memory ---------------------------------------------------------------------
maxrss_tool=${BENCH_MAXRSS:-}
if [ -z "$maxrss_tool" ] && [ -x /usr/bin/time ]; then
  maxrss_tool=time
elif [ -z "$maxrss_tool" ] && [ -r /proc/self/status ]; then
  maxrss_tool=proc
  note "no /usr/bin/time: peak memory read from /proc (apt-get install time for /usr/bin/time)"
fi

# proc_rss CMD: the command's VmHWM in KiB, read from /proc every 10 ms while it runs.
# The last value read counts: the first reads may still see the shell before exec.
proc_rss() {
  local -a w
  read -ra w <<<"$1"
  "${w[@]}" >/dev/null &
  local pid=$! last=0 name value found
  while :; do
    found=
    while read -r name value _; do
      if [ "$name" = VmHWM: ]; then found=$value; break; fi
    done 2>/dev/null <"/proc/$pid/status" || true
    [ -n "$found" ] || break
    last=$found
    sleep 0.01
  done
  wait "$pid" || return 1
  echo "$last"
}

# max_rss CMD: the largest max RSS in KiB over 3 runs.
max_rss() {
  local best=0 k i
  for i in 1 2 3; do
    case $maxrss_tool in
      time) k=$(run_words "/usr/bin/time -f %M -o $data/.rss $1" >/dev/null && cat "$data/.rss") ;;
      proc) k=$(proc_rss "$1") ;;
    esac || die "$1 failed"
    [ "$k" -gt "$best" ] && best=$k
  done
  echo "$best"
}

rss_big= rss_one= rss_awk=
if [ -n "$maxrss_tool" ]; then
  note "measuring peak memory ($maxrss_tool)"
  rss_big=$(max_rss "$m $data/big1 $data/big2")
  rss_one=$(max_rss "$m $data/one1 $data/one2")
  [ ${#awks[@]} -gt 0 ] && rss_awk=$(max_rss "$(awk_cmd "${awks[0]}" one)")
else
  note "no /usr/bin/time and no /proc: peak memory is not measured"
fi
time_group "$runs" 1 big.m "$m $data/big1 $data/big2"
bytes[big]=$(( $(wc -c <"$data/big1") + $(wc -c <"$data/big2") ))

# --- the table -----------------------------------------------------------------------
declare -A set_name=([one]="one-to-one, 30% unpaired" [many]="many-to-many, groups 1-5"
  [keyed]="many-to-many keyed on the second field"
  [wide]="20 fields" [csv]="comma-separated, empty fields" [long]="long lines, 100-300 bytes"
  [aligned]="aligned columns, runs of blanks" [big]="group of $((lines / 2)) in file 2")
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }

# cpu_or_wall ID: the median CPU time of ID, or its median wall time when CPU time was
# not measured.
cpu_or_wall() { if [ "${cpu[$1]:--}" != - ]; then echo "${cpu[$1]}"; else echo "${median[$1]}"; fi; }

printf '\n%-36s %9s %8s %7s %8s %8s %8s %6s\n' "command" "median s" "fastest" "cpu s" "cpu/comm" "min/comm" "wall/comm" "GB/cpu s"
current=
for id in "${order[@]}" big.m; do
  set=${id%%.*}
  if [ "$set" != "$current" ]; then
    printf '%s\n' "-- ${set_name[$set]} --"; current=$set
  fi
  [ "$id" = big.m ] && label[$id]="matchup big1 big2 (3 lines x group)"
  r=- c=- l=-
  if [ -n "${median[$set.comm]:-}" ]; then
    r=$(ratio "${median[$id]}" "${median[$set.comm]}")
    [ "${cpu[$id]}" != - ] && c=$(ratio "${cpu[$id]}" "${cpu[$set.comm]}")
    [ "${cpuleast[$id]}" != - ] && l=$(ratio "${cpuleast[$id]}" "${cpuleast[$set.comm]}")
  fi
  g=$(ratio "${bytes[$set]}" "$(awk -v t="$(cpu_or_wall "$id")" 'BEGIN { print t * 1e9 }')")
  printf '%-36s %9.3f %8.3f %7s %8s %8s %8s %6s\n' "${label[$id]}" "${median[$id]}" "${fastest[$id]}" "${cpu[$id]}" "$c" "$l" "$r" "$g"
done
printf '(%s runs in rounds after a warm-up round, awk joins %s; cpu s: median of user+system\n time, steadier under load; cpu/comm, wall/comm: ratios of the medians to comm -12\n on the same files; min/comm: ratio of the least CPU times, steadiest of all when\n bursts of load fall on some runs; GB/cpu s: both input files, 10^9 bytes, per\n median CPU second; timed by %s)\n' \
  "$runs" "$awk_runs" \
  "$([ "$use_hyperfine" = 1 ] && echo "hyperfine $(hyperfine --version | cut -d' ' -f2)" || echo "date +%s.%N")"
if [ -n "$rss_big" ]; then
  printf '\nmax RSS (%s): matchup big1 big2 %s KiB; matchup one1 one2 %s KiB%s\n' "$maxrss_tool" "$rss_big" "$rss_one" \
    "${rss_awk:+; ${awks[0]} hash join one-to-one $rss_awk KiB}"
fi

verdict() {  # verdict TEXT VALUE LIMIT [strict]: PASS when VALUE <= LIMIT (< when strict)
  local v
  v=$(awk -v a="$2" -v b="$3" -v s="${4:-}" 'BEGIN { print ((s ? a < b : a <= b) ? "PASS" : "MISS") }')
  printf '  %-4s %s\n' "$v" "$1"
}
# versus ID PEER LIMIT TEXT: a verdict on the CPU time of ID over that of PEER.
versus() {
  local r
  r=$(ratio "$(cpu_or_wall "$1")" "$(cpu_or_wall "$2")")
  verdict "$4: ${r}x" "$r" "$3"
}
printf '\ntargets (CPU time):\n'
versus one.m one.comm 0.45 "one-to-one <= 0.45x comm -12"
versus one.ma one.m 1.1 "one-to-one -a <= 1.1x the inner join"
versus many.m many.comm 0.8 "many-to-many <= 0.8x comm -12"
versus wide.m wide.comm 0.7 "20 fields <= 0.7x comm -12"
versus wide.mo wide.comm 0.4 "20 fields, -o 1.1 2.3 <= 0.4x comm -12"
versus csv.m csv.comm 0.6 "comma-separated -t, <= 0.6x comm -12"
versus long.m long.comm 0.6 "long lines <= 0.6x comm -12"
versus aligned.m aligned.comm 0.6 "aligned columns <= 0.6x comm -12"
if [ -n "$rss_big" ]; then
  verdict "max RSS with a group of $((lines / 2)) < 16 MiB: $rss_big KiB" "$rss_big" 16384 strict
else
  printf '  SKIP max RSS (not measured)\n'
fi

# --- the library alone ---------------------------------------------------------------
printf '\nthe field library alone, readFields over one1 (best of 3 passes, CPU time):\n'
if [ -x "$speed" ]; then
  "$speed" "$data/one1" 3 | sed 's/^/  /' || die "$speed failed"
else
  printf '  skipped (no %s)\n' "$speed"
fi
printf 'load average after: %s\n' "$(cut -d' ' -f1-3 /proc/loadavg 2>/dev/null || echo '?')"
