#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (the `fuzz` preset) and runs each
# for a bounded time, two at a time, through fuzz/run.sh: each starts from
# its seed corpus in fuzz/corpus/<target>, new inputs go to
# build/fuzz/work/<target>, the files of a failure to build/fuzz/artifacts/
# and each run's output to build/fuzz/logs/<target>.log; nothing is written
# into the repository.
# The whole cycle, the slowest target by far and the one whose faults lie
# deepest, gets minutes on one of the two slots while the others take turns
# on the second. LARK_FUZZ_SECONDS sets the time of the others (default
# 30), LARK_CYCLE_FUZZ_SECONDS that of the cycle (default 300).
set -euo pipefail
cd "$(dirname "$0")/.."

.ci/install-missing.sh clang libclang-rt-dev cmake ninja-build

seconds=${LARK_FUZZ_SECONDS:-30}
cycle_seconds=${LARK_CYCLE_FUZZ_SECONDS:-300}
# Each line: a target and its time; the cycle first, so that it starts at once.
targets=("cycle_fuzz $cycle_seconds" "text_reader_fuzz $seconds" "number_reader_fuzz $seconds"
         "settings_fuzz $seconds" "line_parsing_fuzz $seconds")

# The targets alone: the programs, the man pages and the rest of the build
# are never run here.
cmake --preset fuzz
cmake --build --preset fuzz --target "${targets[@]%% *}"

logs=build/fuzz/logs
mkdir -p "$logs"

run_target() {
  local target=$1 seconds=$2 logs=$3
  if LARK_FUZZ_NO_BUILD=1 fuzz/run.sh "$target" "$seconds" -print_final_stats=1 >"$logs/$target.log" 2>&1; then
    echo "fuzz: $target: $(grep -o 'number_of_executed_units: [0-9]*' "$logs/$target.log" | cut -d' ' -f2) executions, no failure"
  else
    echo "fuzz: $target FAILED"
    tail -n 60 "$logs/$target.log"
    return 1
  fi
}
export -f run_target
printf '%s\n' "${targets[@]}" | xargs -P 2 -L 1 bash -c 'run_target "$1" "$2" "$0"' "$logs"
