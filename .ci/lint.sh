#!/usr/bin/env bash
# The style and static checks: clang-format (.clang-format) on every
# tracked C++ source and header, then clang-tidy (.clang-tidy) over the
# sources of src/, tests/, bench/ and fuzz/, with the compile commands of
# build directories of its own (the `lint` preset in build/lint, and the
# fuzz targets in build/lint/fuzz-targets, configured only: nothing is
# compiled). Both run to the end; any formatting difference, any
# clang-tidy warning and any file clang-tidy cannot parse then fails the
# check. LARK_LINT_JOBS sets how many clang-tidy processes run at once
# (default 2); the log of the last pass is kept in build/lint/clang-tidy.log.
set -euo pipefail
cd "$(dirname "$0")/.."

.ci/install-missing.sh git clang-format clang-tidy g++ cmake ninja-build libgtest-dev libgmock-dev libbenchmark-dev

# Tracked files only (no build trees, no GoogleTest sources), as they are in
# the working tree; one deleted there but not yet in the index is skipped.
sources=()
while IFS= read -r -d '' file; do
  [[ -f $file ]] && sources+=("$file")
done < <(git ls-files -z -- '*.cpp' '*.h')
# Both checks run and report before the status is decided.
failed=0
if clang-format --dry-run -Werror "${sources[@]}"; then
  echo "lint: clang-format: ${#sources[@]} files formatted as .clang-format says"
else
  echo "lint: clang-format FAILED: the files above differ from what clang-format makes of them (clang-format -i FILE)"
  failed=1
fi

# Two trees, configured only: the lint preset for src/, tests/ and bench/,
# and the same with the fuzz targets (whose flags would hide the code that
# the tests leave out under the sanitizers) for fuzz/ alone.
cmake --preset lint >/dev/null
cmake --preset lint -B build/lint/fuzz-targets -DLARK_FUZZ=ON -DLARK_TESTS=OFF -DLARK_BENCHMARKS=OFF >/dev/null
log=build/lint/clang-tidy.log
start=$SECONDS
status=0
{
  run-clang-tidy -quiet -j "${LARK_LINT_JOBS:-2}" -p build/lint "^$PWD/(src|tests|bench)/" || status=$?
  run-clang-tidy -quiet -j "${LARK_LINT_JOBS:-2}" -p build/lint/fuzz-targets "^$PWD/fuzz/" || status=$?
} >"$log" 2>&1
# The report without its colours, the lines of the findings alone.
findings=$(sed 's/\x1b\[[0-9;]*m//g' "$log" | grep -E ': (warning|error): ' | sort -u || true)
if ((status != 0)) || [[ -n $findings ]]; then
  echo "lint: clang-tidy FAILED (status $status):"
  if [[ -n $findings ]]; then
    echo "$findings"
  else
    sed 's/\x1b\[[0-9;]*m//g' "$log" | tail -n 60
  fi
  echo "(the whole report: $log)"
  failed=1
else
  checked=$(grep -c '^clang-tidy' "$log")
  echo "lint: clang-tidy: $checked files, no finding ($((SECONDS - start)) s)"
fi
exit "$failed"
