#!/usr/bin/env bash
# LARK-UPD's whole run against the physical limit of its walk: generates a
# mail tree of N messages, then runs LARK-UPD and the minimal reader (open,
# read one block, close, for each of the same files in the same order) side
# by side, and reports the ratio of their median times, system calls per
# message, heap allocations and peak memory.
#
# Usage: bench/walk_benchmark.sh [-n MESSAGES] [-r RUNS] [--names upper|lower|both] [--no-build]
#   -n       messages in the tree (default 20000)
#   -r       timed runs of each program (default 11); the median counts
#   --names  file names as LARK-UPD writes them (upper), in lower case as
#            copied from some DOS disks (lower), or both trees (default)
set -euo pipefail
cd "$(dirname "$0")/.."

messages=20000
runs=11
names=both
build=yes
while (($# > 0)); do
  case "$1" in
    -n) messages="$2"; shift 2 ;;
    -r) runs="$2"; shift 2 ;;
    --names) names="$2"; shift 2 ;;
    --no-build) build=no; shift ;;
    *) echo "usage: $0 [-n MESSAGES] [-r RUNS] [--names upper|lower|both] [--no-build]" >&2; exit 2 ;;
  esac
done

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
reader=$bin/bench/minimal_reader
measured=$bin/bench/run_measured
counter=$bin/bench/libmalloc_counter.so

work=$(mktemp -d "${TMPDIR:-/tmp}/lark-walk-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Puts the database back and lets the walk start at message 100 again, so
# every run does the same work (the same additions and route changes).
prepare() {
  cp "$1/ADDRESS.ORG" "$1/ADDRESS.TXT"
  rm -f "$1/LARKP.OLD" "$1/LARK-AGE.DAT"
  printf 'BBS\\MAIL0\\M_000100.MES\r\n' >"$1/LARK-UPD.NXT"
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

syscalls() {  # total system calls of one run, from strace -c
  local dir=$1
  shift
  (cd "$dir" && strace -f -c -o "$work/strace.txt" "$@" >/dev/null)
  awk '$NF == "total" { print $4 }' "$work/strace.txt"
}

allocations() {  # heap allocations of one run, counted by the preloaded counter
  local dir=$1
  (cd "$dir" && LD_PRELOAD=$counter LARK_MALLOC_COUNT_FILE=$work/allocations "$update" >/dev/null)
  cat "$work/allocations"
}

bench_tree() {
  local case=$1 tree="$work/$1" mail=BBS
  [[ $case == lower ]] && mail=bbs
  "$bin/bench/mail_tree_generator" "$tree" "$messages" "$case"
  local readerArgs=("$reader" "$mail" 100 "$case")

  # Warm the page cache and the directory entries for both.
  prepare "$tree"; measure "$tree" "$update" >/dev/null
  measure "$tree" "${readerArgs[@]}" >/dev/null

  local updateTimes=() readerTimes=() updateCpu=() readerCpu=() peak=0
  for ((i = 0; i < runs; ++i)); do
    prepare "$tree"
    read -r ns kib cpu < <(measure "$tree" "$update")
    updateTimes+=("$ns")
    updateCpu+=("$cpu")
    ((kib > peak)) && peak=$kib
    read -r ns kib cpu < <(measure "$tree" "${readerArgs[@]}")
    readerTimes+=("$ns")
    readerCpu+=("$cpu")
  done
  local updateMedian readerMedian updateCpuMedian readerCpuMedian
  updateMedian=$(printf '%s\n' "${updateTimes[@]}" | median)
  readerMedian=$(printf '%s\n' "${readerTimes[@]}" | median)
  updateCpuMedian=$(printf '%s\n' "${updateCpu[@]}" | median)
  readerCpuMedian=$(printf '%s\n' "${readerCpu[@]}" | median)

  prepare "$tree"
  local updateCalls readerCalls
  updateCalls=$(syscalls "$tree" "$update")
  readerCalls=$(syscalls "$tree" "${readerArgs[@]}")
  cp "$work/strace.txt" "$work/strace-reader.txt"
  prepare "$tree"
  (cd "$tree" && strace -f -c -o "$work/strace-update.txt" "$update" >/dev/null)

  # Allocations of the whole walk and of its second half alone: equal counts
  # mean that no message costs an allocation.
  prepare "$tree"
  local wholeWalk halfWalk half
  wholeWalk=$(allocations "$tree")
  prepare "$tree"
  half=$((100 + messages / 2))
  printf 'BBS\\MAIL%d\\M_%06d.MES\r\n' $((half % 10)) "$half" >"$tree/LARK-UPD.NXT"
  halfWalk=$(allocations "$tree")

  awk -v case="$case" -v n="$messages" -v runs="$runs" -v u="$updateMedian" -v r="$readerMedian" \
      -v ucpu="$updateCpuMedian" -v rcpu="$readerCpuMedian" \
      -v uc="$updateCalls" -v rc="$readerCalls" -v whole="$wholeWalk" -v halfw="$halfWalk" -v peak="$peak" 'BEGIN {
    printf "\n== %d messages, names %s, median of %d runs\n", n, (case == "upper" ? "as written (upper case)" : "in lower case"), runs
    printf "LARK-UPD whole run       %8.1f ms\n", u / 1e6
    printf "minimal reader           %8.1f ms\n", r / 1e6
    printf "ratio                    %8.2f   (processor time, user + system: %.1f / %.1f ms = %.2f)\n", u / r, ucpu / 1e6, rcpu / 1e6, ucpu / rcpu
    printf "system calls per message %8.2f   (minimal reader %.2f)\n", uc / n, rc / n
    printf "heap allocations         %8d   in the whole run; %d when walking only the second half\n", whole, halfw
    printf "peak memory (max RSS)    %8.2f MiB\n", peak / 1024
  }'
  echo "system calls of LARK-UPD (strace -c):"
  awk 'NR > 2 && $NF != "total" && $1 !~ /^-/ { printf "  %-12s %s\n", $NF, $4 }' "$work/strace-update.txt" | sort -k2 -nr | head -8
}

echo "LARK-UPD walk benchmark: $(nproc) CPUs, $(uname -sr)"
case "$names" in
  upper | lower) bench_tree "$names" ;;
  both) bench_tree upper; bench_tree lower ;;
  *) echo "--names takes upper, lower or both" >&2; exit 2 ;;
esac
