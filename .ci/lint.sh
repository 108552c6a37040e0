#!/usr/bin/env bash
# The style and static checks: clang-format (.clang-format) on every
# tracked C++ source and header, then clang-tidy (.clang-tidy) over the
# sources of src/, tests/, bench/ and fuzz/, with the compile commands of
# build directories of its own (the `lint` preset in build/lint, and the
# fuzz targets in build/lint/fuzz-targets, configured only: nothing is
# compiled). Both run to the end; any formatting difference, any
# clang-tidy warning and any file clang-tidy cannot parse then fails the
# check. The checks are those of the .clang-tidy nearest each source:
# tests/.clang-tidy leaves the static analyser and repeated cert- names out
# of the test cases (docs/development.md says why).
# clang-tidy runs through .ci/clang-tidy-cached.py, which skips a source
# whose last check gave no finding with the same compile command, the same
# source and headers (the system ones too), the same .clang-tidy and the
# same clang-tidy; the cache is kept outside the checkout, so that a fresh
# clone profits from it: LARK_LINT_CACHE (default
# ~/.cache/lark/clang-tidy; `off` checks every source). LARK_LINT_JOBS
# sets how many clang-tidy processes run at once (default: the processors
# this process may use); the log of the last pass is kept in
# build/lint/clang-tidy.log.
set -euo pipefail
cd "$(dirname "$0")/.."

# clang-format 14, the version the tree is formatted with; clang-tidy 22,
# which leaves the code of the system headers (the standard library's,
# GoogleTest's) unwalked, with the check set of clang-tidy 14 (.clang-tidy);
# clang-22, which it depends on, lists the headers for the cache's keys.
.ci/install-missing.sh git clang-format clang-tidy-22 python3 g++ cmake ninja-build libgtest-dev libgmock-dev libbenchmark-dev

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
cache=${LARK_LINT_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/lark/clang-tidy}
if [[ $cache == off ]]; then
  cache=build/lint/clang-tidy-cache
  rm -rf "$cache"
fi
start=$SECONDS
if .ci/clang-tidy-cached.py --clang-tidy clang-tidy-22 --cache "$cache" --log "$log" --jobs "${LARK_LINT_JOBS:-$(nproc)}" \
  "build/lint=^$PWD/(src|tests|bench)/" "build/lint/fuzz-targets=^$PWD/fuzz/"; then
  echo "lint: clang-tidy: no finding ($((SECONDS - start)) s; the whole report: $log)"
else
  echo "lint: clang-tidy FAILED: the findings above (the whole report: $log)"
  failed=1
fi
exit "$failed"
