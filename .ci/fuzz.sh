#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (the `fuzz` preset) and runs each
# for a bounded time, two at a time, starting from its seed corpus in
# fuzz/corpus/<target>. New inputs go to a scratch copy, not the repository.
# LARK_FUZZ_SECONDS sets the time per target (default 30).
set -euo pipefail
cd "$(dirname "$0")/.."

.ci/install-missing.sh clang libclang-rt-dev cmake ninja-build

cmake --preset fuzz
cmake --build --preset fuzz

seconds=${LARK_FUZZ_SECONDS:-30}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
targets=(text_reader_fuzz number_reader_fuzz settings_fuzz line_parsing_fuzz cycle_fuzz)

run_target() {
  local target=$1 seconds=$2 work=$3
  mkdir -p "$work/$target"
  cp fuzz/corpus/"$target"/* "$work/$target"/
  if build/fuzz/fuzz/"$target" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$work/$target-" \
      "$work/$target" >"$work/$target.log" 2>&1; then
    echo "fuzz: $target: $(grep -o 'number_of_executed_units: [0-9]*' "$work/$target.log" | cut -d' ' -f2) executions, no failure"
  else
    echo "fuzz: $target FAILED"
    tail -n 60 "$work/$target.log"
    return 1
  fi
}
export -f run_target
printf '%s\n' "${targets[@]}" | xargs -P 2 -I{} bash -c 'run_target "$@"' _ {} "$seconds" "$work"
