#!/usr/bin/env bash
# The figures of the fault-injection harness as the table of
# docs/development.md: runs the harness's tests (label "fault") of a build
# with CTest and turns its "[fault]" lines, one per scenario and loop, into
# one row per scenario, in the order of the tests. Scenarios that need root
# are skipped without it and left out of the table.
#
# Usage: tests/fault/posix/fault_table.sh [BUILD_DIR]   (default build/default)
set -euo pipefail
build=${1:-build/default}
jobs=${LARK_FAULT_JOBS:-$(nproc)}

ctest --test-dir "$build" -R '^fault_injection_test\.' -j "$jobs" -V 2>&1 |
  sed -n 's/^\([0-9]*\): \[fault\] /\1 [fault] /p' | sort -n -s -k 1,1 | cut -d ' ' -f 2- |
  LC_ALL=C awk '
    function count(text, key,   m) {
      return match(text, key " [0-9]+") ? substr(text, RSTART + length(key) + 1, RLENGTH - length(key) - 1) : 0
    }
    /^\[fault\] [^ ]/ {
      line = substr($0, 9)
      colon = index(line, ": ")
      head = substr(line, 1, colon - 1)
      rest = substr(line, colon + 2)
      match(head, /, [a-z]+$/)
      name = substr(head, 1, RSTART - 1)
      mode = substr(head, RSTART + 2)
      if (!(name in seen)) { seen[name] = 1; order[++scenarios] = name }
      if (mode == "fail") {
        split(substr(rest, 1, index(rest, ";") - 1), kinds, " ")
        calls = ""
        for (k = 2; k <= 14; k += 2) { split(kinds[k], pair, "/"); calls = calls (k > 2 ? "/" : "") pair[2] }
        clean[name] = calls
      }
      runs[name, mode] = count(rest, "runs")
      journal[name, mode] = count(rest, "journal left")
      broken[name] += count(rest, "broken")
    }
    END {
      print "| Program, scenario | Calls of a clean run (open/read/write/close/fsync/rename/unlink) | Failed calls | Crashes | Breaks | Journal left (failed + crashes) | Broken |"
      print "|---|---|---|---|---|---|---|"
      for (i = 1; i <= scenarios; ++i) {
        n = order[i]
        printf "| %s | %s | %d | %d | %d | %d + %d | %d |\n", n, clean[n], runs[n, "fail"], runs[n, "kill"], runs[n, "break"], journal[n, "fail"], journal[n, "kill"], broken[n]
        total_fail += runs[n, "fail"]; total_kill += runs[n, "kill"]; total_break += runs[n, "break"]
        total_journal += journal[n, "fail"] + journal[n, "kill"]; total_broken += broken[n]
      }
      printf "| **total** | | **%d** | **%d** | **%d** | **%d** | **%d** |\n", total_fail, total_kill, total_break, total_journal, total_broken
    }'
