#!/usr/bin/env bash
# LARK-UPD's whole run against the physical limit of its walk: generates mail
# trees, then runs LARK-UPD and the minimal reader (open, read one block,
# close, for each of the same files in the same order) side by side, and
# reports the ratio of their median times, system calls per message, heap
# allocations and peak memory; then the same run over five times as many
# messages, a run that finds no new message in a small and a large archive
# with a full table, and one LARK-AGE run over a full database.
#
# Usage: bench/walk_benchmark.sh [-n MESSAGES] [-r RUNS] [--names upper|lower|both]
#                                [--rows LIST] [--no-build]
#   -n       messages in the tree (default 20000); the scaling row uses 5 times as many
#   -r       timed runs of each program (default 11); the median counts
#   --names  file names as LARK-UPD writes them (upper), in lower case as
#            copied from some DOS disks (lower), or both trees (default)
#   --rows   a comma-separated choice of: mature (a database of 900 BBSs that
#            fills to 1800 during the walk, the names of --names), scaling
#            (the mature tree with 5 times the messages, names as written),
#            fixed (a run that finds no new message, full table, in 1,000
#            and in 5 times MESSAGES, the names of --names), young (a
#            database of 500 BBSs, names as written), ageing (LARK-AGE over
#            1850 entries); default all five
set -euo pipefail
cd "$(dirname "$0")/.."

messages=20000
runs=11
names=both
rows=mature,scaling,fixed,young,ageing
build=yes
while (($# > 0)); do
  case "$1" in
    -n) messages="$2"; shift 2 ;;
    -r) runs="$2"; shift 2 ;;
    --names) names="$2"; shift 2 ;;
    --rows) rows="$2"; shift 2 ;;
    --no-build) build=no; shift ;;
    *) echo "usage: $0 [-n MESSAGES] [-r RUNS] [--names upper|lower|both] [--rows LIST] [--no-build]" >&2; exit 2 ;;
  esac
done
case "$names" in
  upper | lower) nameCases=("$names") ;;
  both) nameCases=(upper lower) ;;
  *) echo "--names takes upper, lower or both" >&2; exit 2 ;;
esac
wants() { [[ ,$rows, == *",$1,"* ]]; }

if ! command -v strace >/dev/null; then
  if [[ $(id -u) -eq 0 ]] && command -v apt-get >/dev/null; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends strace >/dev/null
  else
    echo "strace is needed: apt-get install strace" >&2
    exit 1
  fi
fi

if [[ $build == yes ]]; then
  cmake --preset bench >/dev/null
  cmake --build --preset bench >/dev/null
fi
bin=$PWD/build/bench
update=$bin/src/update/LARK-UPD
ageing=$bin/src/ageing/LARK-AGE
reader=$bin/bench/minimal_reader
measured=$bin/bench/run_measured
counter=$bin/bench/libmalloc_counter.so

work=$(mktemp -d "${TMPDIR:-/tmp}/lark-walk-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
spread() { sort -n | awk '{ v[NR] = $1 } END { printf "%.1f - %.1f", v[1] / 1e6, v[NR] / 1e6 }'; }

# Puts the database back and lets the walk start at message 100 again, so
# every run does the same work (the same additions and route changes). With
# a second argument the walk starts at a message that is not there: a run
# that finds no new message, the fixed part of every run.
prepare() {
  cp "$1/ADDRESS.ORG" "$1/ADDRESS.TXT"
  rm -f "$1/LARKP.OLD" "$1/LARK-AGE.DAT"
  if [[ ${2:-} == empty ]]; then
    printf 'BBS\\MAIL0\\M_900000.MES\r\n' >"$1/LARK-UPD.NXT"
  else
    printf 'BBS\\MAIL0\\M_000100.MES\r\n' >"$1/LARK-UPD.NXT"
  fi
}

# Runs one program under run_measured; prints "<wall ns> <KiB> <cpu ns>",
# fails on a bad status.
measure() {
  local dir=$1
  shift
  local ns kib status cpu
  read -r ns kib status cpu < <("$measured" "$dir" "$@")
  if [[ $status != 0 ]]; then
    echo "$* ended with status $status" >&2
    exit 1
  fi
  echo "$ns $kib $cpu"
}

syscalls() {  # total system calls of one run, from strace -c, whose table is kept in $work/strace.txt
  local dir=$1
  shift
  (cd "$dir" && strace -f -c -o "$work/strace.txt" "$@" >/dev/null)
  awk '$NF == "total" { print $4 }' "$work/strace.txt"
}

allocations() {  # heap allocations of one run, counted by the preloaded counter
  local dir=$1
  shift
  (cd "$dir" && LD_PRELOAD=$counter LARK_MALLOC_COUNT_FILE=$work/allocations "$@" >/dev/null)
  cat "$work/allocations"
}

callsOf() {  # how many calls of one kind the table strace -c left holds
  awk -v kind="$1" '$NF == kind { print $4; found = 1 } END { if (!found) print 0 }' "$work/strace.txt"
}

# The writes of one run to its disk files (every descriptor but the standard
# streams): "<calls> <smallest block that is not the last of its file>".
diskWrites() {
  local dir=$1
  shift
  (cd "$dir" && strace -f -e trace=openat,write,close -e signal=none -o "$work/writes.txt" "$@" >/dev/null)
  awk '
    /openat\(/ && / = [0-9]+$/ { fd = $NF; last[fd] = -1 }
    /^([0-9]+ +)?write\(/ {
      call = $0; sub(/^[0-9]+ +/, "", call)
      fd = substr(call, 7, index(call, ",") - 7) + 0
      if (fd <= 2) next
      n = $NF + 0; ++calls
      if (last[fd] >= 0 && (smallest == "" || last[fd] < smallest)) smallest = last[fd]
      last[fd] = n
    }
    /^([0-9]+ +)?close\(/ { call = $0; sub(/^[0-9]+ +/, "", call); fd = substr(call, 7) + 0; last[fd] = -1 }
    END { print calls + 0, (smallest == "" ? "none" : smallest) }' "$work/writes.txt"
}

topCalls() {  # the most frequent system calls of the table strace -c left
  awk 'NR > 2 && $NF != "total" && $1 !~ /^-/ { printf "  %-12s %s\n", $NF, $4 }' "$work/strace.txt" | sort -k2 -nr | head -8
}

# Times LARK-UPD and the minimal reader on one tree and prints the block.
# Arguments: tree directory, messages, names (upper|lower), a title.
bench_tree() {
  local tree=$1 n=$2 case=$3 title=$4 mail=BBS
  [[ $case == lower ]] && mail=bbs
  local readerArgs=("$reader" "$mail" 100 "$case")

  # Warm the page cache and the directory entries for both; the database a
  # whole walk leaves is the full table of the fixed row.
  prepare "$tree"; measure "$tree" "$update" >/dev/null
  cp "$tree/ADDRESS.TXT" "$work/full-table-$case"
  measure "$tree" "${readerArgs[@]}" >/dev/null

  local updateTimes=() readerTimes=() updateCpu=() readerCpu=() fixedTimes=() peak=0 ns kib cpu
  for ((i = 0; i < runs; ++i)); do
    prepare "$tree"
    read -r ns kib cpu < <(measure "$tree" "$update")
    updateTimes+=("$ns")
    updateCpu+=("$cpu")
    ((kib > peak)) && peak=$kib
    read -r ns kib cpu < <(measure "$tree" "${readerArgs[@]}")
    readerTimes+=("$ns")
    readerCpu+=("$cpu")
    prepare "$tree" empty
    read -r ns kib cpu < <(measure "$tree" "$update")
    fixedTimes+=("$ns")
  done
  local updateMedian readerMedian updateCpuMedian readerCpuMedian updateSpread readerSpread fixedMedian
  fixedMedian=$(printf '%s\n' "${fixedTimes[@]}" | median)
  updateMedian=$(printf '%s\n' "${updateTimes[@]}" | median)
  readerMedian=$(printf '%s\n' "${readerTimes[@]}" | median)
  updateCpuMedian=$(printf '%s\n' "${updateCpu[@]}" | median)
  readerCpuMedian=$(printf '%s\n' "${readerCpu[@]}" | median)
  updateSpread=$(printf '%s\n' "${updateTimes[@]}" | spread)
  readerSpread=$(printf '%s\n' "${readerTimes[@]}" | spread)

  local readerCalls updateCalls syncs
  readerCalls=$(syscalls "$tree" "${readerArgs[@]}")
  prepare "$tree"
  updateCalls=$(syscalls "$tree" "$update")
  syncs=$(callsOf fsync)

  # Allocations of the whole walk and of its second half alone: equal counts
  # mean that no message costs an allocation.
  prepare "$tree"
  local wholeWalk halfWalk half
  wholeWalk=$(allocations "$tree" "$update")
  prepare "$tree"
  half=$((100 + n / 2))
  printf 'BBS\\MAIL%d\\M_%06d.MES\r\n' $((half % 10)) "$half" >"$tree/LARK-UPD.NXT"
  halfWalk=$(allocations "$tree" "$update")

  awk -v title="$title" -v n="$n" -v runs="$runs" -v u="$updateMedian" -v r="$readerMedian" \
      -v us="$updateSpread" -v rs="$readerSpread" -v ucpu="$updateCpuMedian" -v rcpu="$readerCpuMedian" \
      -v uc="$updateCalls" -v rc="$readerCalls" -v whole="$wholeWalk" -v halfw="$halfWalk" -v peak="$peak" \
      -v f="$fixedMedian" -v syncs="$syncs" -v lower="$([[ $case == lower ]] && echo 1 || echo 0)" 'BEGIN {
    printf "\n== %s: %d messages, median of %d runs\n", title, n, runs
    printf "LARK-UPD whole run       %8.1f ms   (%s; a run that finds no new message: %.1f ms)\n", u / 1e6, us, f / 1e6
    printf "minimal reader           %8.1f ms   (%s)\n", r / 1e6, rs
    printf "ratio                    %8.2f   (target %.2f; processor time, user + system: %.1f / %.1f ms = %.2f)\n", u / r, lower ? 1.20 : 1.12, ucpu / 1e6, rcpu / 1e6, ucpu / rcpu
    printf "ratio of the walk alone  %8.2f   (the run that finds no new message taken off)\n", (u - f) / r
    printf "system calls per message %8.2f   (minimal reader %.2f; target 3.5)\n", uc / n, rc / n
    printf "fsync calls              %8d   (target 7)\n", syncs
    printf "heap allocations         %8d   in the whole run; %d when walking only the second half\n", whole, halfw
    printf "peak memory (max RSS)    %8.2f MiB\n", peak / 1024
  }'
  echo "system calls of LARK-UPD (strace -c):"
  topCalls
}

# The mature tree of n messages in the given names, generated once.
matureTree() {
  local n=$1 case=$2 tree="$work/mature-$1-$2"
  [[ -d $tree ]] || "$bin/bench/mail_tree_generator" "$tree" "$n" "$case" mature
  echo "$tree"
}

# Time per message over five times the messages: the cost of a message must
# not grow with the number of messages walked before it. The two trees are
# timed in turn, run by run, so that both see the same load.
bench_scaling() {
  local small large
  small=$(matureTree "$messages" upper)
  large=$(matureTree $((messages * 5)) upper)
  bench_tree "$large" $((messages * 5)) upper "mature BBS, names as written, scaling"
  local us=() ul=() rs=() rl=() fs=() fl=() ns kib cpu
  for ((i = 0; i < runs; ++i)); do
    prepare "$small"; read -r ns kib cpu < <(measure "$small" "$update"); us+=("$ns")
    prepare "$large"; read -r ns kib cpu < <(measure "$large" "$update"); ul+=("$ns")
    read -r ns kib cpu < <(measure "$small" "$reader" BBS 100 upper); rs+=("$ns")
    read -r ns kib cpu < <(measure "$large" "$reader" BBS 100 upper); rl+=("$ns")
    prepare "$small" empty; read -r ns kib cpu < <(measure "$small" "$update"); fs+=("$ns")
    prepare "$large" empty; read -r ns kib cpu < <(measure "$large" "$update"); fl+=("$ns")
  done
  awk -v n="$messages" -v runs="$runs" -v us="$(printf '%s\n' "${us[@]}" | median)" \
      -v ul="$(printf '%s\n' "${ul[@]}" | median)" -v rs="$(printf '%s\n' "${rs[@]}" | median)" \
      -v rl="$(printf '%s\n' "${rl[@]}" | median)" -v fs="$(printf '%s\n' "${fs[@]}" | median)" \
      -v fl="$(printf '%s\n' "${fl[@]}" | median)" 'BEGIN {
    printf "\n== scaling: %d against %d messages, names as written, the two timed in turn, median of %d runs\n", 5 * n, n, runs
    printf "LARK-UPD                 %8.1f ms against %.1f ms: %.2f times (5.00 is flat; minimal reader %.2f)\n", ul / 1e6, us / 1e6, ul / us, rl / rs
    printf "the walk alone           %8.2f times   (a run that finds no new message, %.1f and %.1f ms, taken off)\n", (ul - fl) / (us - fs), fl / 1e6, fs / 1e6
    printf "per message              %8.2f us against %.2f us\n", (ul - fl) / (5 * n) / 1e3, (us - fs) / n / 1e3
    printf "marginal cost, walk alone%8.2f   (the %d messages more: %.2f us each against the reader'"'"'s %.2f; target 1.08)\n", (ul - us) / (rl - rs), 4 * n, (ul - us) / (4 * n) / 1e3, (rl - rs) / (4 * n) / 1e3
  }'
}

# A run that finds no new message, the full table of the mature walk in
# each: in an archive of 1,000 messages and in one of five times MESSAGES,
# timed in turn, run by run. The walk starts at the number after the last
# message, as a BBS's next run does; it must cost the same in both.
bench_fixed() {
  local case=$1 small large n=$((messages * 5)) mail=BBS
  [[ $case == lower ]] && mail=bbs
  small=$(matureTree 1000 "$case")
  large=$(matureTree "$n" "$case")
  [[ -f $work/full-table-$case ]] || { prepare "$large"; measure "$large" "$update" >/dev/null; cp "$large/ADDRESS.TXT" "$work/full-table-$case"; }
  prepareFixed() {  # the tree, its message count
    cp "$work/full-table-$case" "$1/ADDRESS.TXT"
    rm -f "$1/LARKP.OLD" "$1/LARK-AGE.DAT"
    printf 'BBS\\MAIL%d\\M_%06d.MES\r\n' $(((100 + $2) % 10)) $((100 + $2)) >"$1/LARK-UPD.NXT"
  }
  prepareFixed "$small" 1000; measure "$small" "$update" >/dev/null
  prepareFixed "$large" "$n"; measure "$large" "$update" >/dev/null
  local ts=() tl=() cs=() cl=() ns kib cpu
  for ((i = 0; i < runs; ++i)); do
    prepareFixed "$small" 1000; read -r ns kib cpu < <(measure "$small" "$update"); ts+=("$ns"); cs+=("$cpu")
    prepareFixed "$large" "$n"; read -r ns kib cpu < <(measure "$large" "$update"); tl+=("$ns"); cl+=("$cpu")
  done
  local smallCalls largeCalls largeLists writes smallLookUps largeLookUps
  prepareFixed "$small" 1000; smallCalls=$(syscalls "$small" "$update"); smallLookUps=$(callsOf newfstatat)
  prepareFixed "$large" "$n"; largeCalls=$(syscalls "$large" "$update"); largeLists=$(callsOf getdents64)
  largeLookUps=$(callsOf newfstatat)
  prepareFixed "$large" "$n"; writes=$(diskWrites "$large" "$update")
  awk -v n="$n" -v runs="$runs" -v title="$([[ $case == lower ]] && echo "names in lower case" || echo "names as written")" \
      -v ts="$(printf '%s\n' "${ts[@]}" | median)" -v tl="$(printf '%s\n' "${tl[@]}" | median)" \
      -v cs="$(printf '%s\n' "${cs[@]}" | median)" -v cl="$(printf '%s\n' "${cl[@]}" | median)" \
      -v sc="$smallCalls" -v lc="$largeCalls" -v gd="$largeLists" -v writes="$writes" \
      -v sl="$smallLookUps" -v ll="$largeLookUps" 'BEGIN {
    split(writes, w, " ")
    printf "\n== a run that finds no new message, full table, %s: %d against 1000 messages, timed in turn, median of %d runs\n", title, n, runs
    printf "LARK-UPD                 %8.1f ms against %.1f ms: %.2f times (target 1.30)\n", tl / 1e6, ts / 1e6, tl / ts
    printf "processor time           %8.1f ms against %.1f ms: %.2f times\n", cl / 1e6, cs / 1e6, cl / cs
    printf "system calls             %8d against %d (getdents64: %d)\n", lc, sc, gd
    # The look-ups (newfstatat) the large archive makes more, and what each
    # costs if they are all the processor time it takes more: the floor of
    # an exact look-ahead past the missing message, 16 spellings a number.
    if (ll > sl) printf "look-ups (newfstatat)    %8d against %d: %.2f us each of the processor time more\n", ll, sl, (cl - cs) / (ll - sl) / 1e3
    printf "writes to disk files     %8d   (target 100; smallest block before the end of a file: %s bytes, target 4096)\n", w[1], w[2]
  }'
  echo "system calls of LARK-UPD, $n messages (strace -c):"
  topCalls
}

# LARK-AGE over a database of 1850 entries with ages of 0 to 8 months,
# every third one seen, AGE=6: one pass over the flags, the ages and the
# entry lines. The ages file is dated to the month before, so every run
# ages the entries by one month and deletes the same ones.
bench_ageing() {
  local dir="$work/ageing" lastMonth
  mkdir -p "$dir"
  lastMonth=$(( ($(date +%-m) + 10) % 12 + 1 ))
  printf '; benchmark setup\r\nLARKFILE=ADDRESS.TXT\r\nAGE=6\r\n' >"$dir/LARK-AGE.CNF"
  awk -v month="$lastMonth" -v dir="$dir" 'BEGIN {
    printf "Address database\r\n#***START\r\n" > (dir "/ADDRESS.ORG")
    printf "%d\r\n", month > (dir "/SYS.ORG")
    for (i = 1; i <= 1850; ++i) {
      call = sprintf("QQ%dA%02d", i % 10, i % 100)
      printf "@ %s  %s.#R%d.S%d.QQL.EU\r\n", call, call, i % 37, i % 9 > (dir "/ADDRESS.ORG")
      printf "%d\r\n", (i * 7) % 9 > (dir "/SYS.ORG")
      printf "%d\r\n", (i % 3 == 0) > (dir "/DAT.ORG")
    }
  }'
  prepareAgeing() {
    cp "$dir/ADDRESS.ORG" "$dir/ADDRESS.TXT"
    cp "$dir/SYS.ORG" "$dir/LARK-AGE.SYS"
    cp "$dir/DAT.ORG" "$dir/LARK-AGE.DAT"
    rm -f "$dir/LARKP.OLD" "$dir/LARK-AGE.NEW"
  }
  prepareAgeing; measure "$dir" "$ageing" >/dev/null
  local times=() cpus=() peak=0 ns kib cpu
  for ((i = 0; i < runs; ++i)); do
    prepareAgeing
    read -r ns kib cpu < <(measure "$dir" "$ageing")
    times+=("$ns")
    cpus+=("$cpu")
    ((kib > peak)) && peak=$kib
  done
  local wall cpuMedian wallSpread calls allocated
  wall=$(printf '%s\n' "${times[@]}" | median)
  cpuMedian=$(printf '%s\n' "${cpus[@]}" | median)
  wallSpread=$(printf '%s\n' "${times[@]}" | spread)
  prepareAgeing
  calls=$(syscalls "$dir" "$ageing")
  cp "$work/strace.txt" "$work/strace-ageing.txt"
  prepareAgeing
  allocated=$(allocations "$dir" "$ageing")
  awk -v runs="$runs" -v w="$wall" -v ws="$wallSpread" -v c="$cpuMedian" -v calls="$calls" -v a="$allocated" -v peak="$peak" 'BEGIN {
    printf "\n== LARK-AGE: 1850 entries, median of %d runs\n", runs
    printf "LARK-AGE whole run       %8.1f ms   (%s; processor time %.1f ms)\n", w / 1e6, ws, c / 1e6
    printf "system calls             %8d\n", calls
    printf "heap allocations         %8d\n", a
    printf "peak memory (max RSS)    %8.2f MiB\n", peak / 1024
  }'
  cp "$work/strace-ageing.txt" "$work/strace.txt"
  echo "system calls of LARK-AGE (strace -c):"
  topCalls
}

echo "LARK walk benchmark: $(nproc) CPUs, $(uname -sr), load average $(cut -d' ' -f1-3 /proc/loadavg)"
if wants mature; then
  for case in "${nameCases[@]}"; do
    title="mature BBS, names as written"
    [[ $case == lower ]] && title="mature BBS, names in lower case"
    bench_tree "$(matureTree "$messages" "$case")" "$messages" "$case" "$title"
  done
fi
wants scaling && bench_scaling
if wants fixed; then
  for case in "${nameCases[@]}"; do bench_fixed "$case"; done
fi
if wants young; then
  tree="$work/young"
  "$bin/bench/mail_tree_generator" "$tree" "$messages" upper 500
  bench_tree "$tree" "$messages" upper "young BBS (500 in the database), names as written"
fi
wants ageing && bench_ageing
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
