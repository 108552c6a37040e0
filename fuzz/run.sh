#!/usr/bin/env bash
# Runs one libFuzzer target of the `fuzz` preset from its seed corpus, with
# everything the run writes kept in the build tree, never in fuzz/corpus/ or
# the working directory:
#   build/fuzz/work/TARGET/       the corpus of this run: a fresh copy of
#                                 fuzz/corpus/TARGET/ plus the inputs it finds
#   build/fuzz/artifacts/TARGET-  the crash-, leak-, timeout-, oom- and
#                                 slow-unit- files of a failure, by hash
# SECONDS bounds the run (-max_total_time); without it the target runs until
# it fails or is stopped. Further arguments go to libFuzzer as they are
# (-print_final_stats=1, -runs=N, ...). The target is built first, with the
# preset configured if it is not yet; LARK_FUZZ_NO_BUILD=1 runs the binary as
# it is (for .ci/fuzz.sh, which builds all targets before it runs several at
# once). The status is libFuzzer's: 0 when the run ended without a failure.
#
# Usage: fuzz/run.sh TARGET [SECONDS [LIBFUZZER-OPTION...]]
# To keep what a long run reached: fuzz/run.sh TARGET 1800, then
#   build/fuzz/fuzz/TARGET -merge=1 fuzz/corpus/TARGET build/fuzz/work/TARGET
set -euo pipefail
cd "$(dirname "$0")/.."

if (($# < 1)) || [[ $1 == -* ]]; then
  echo "usage: fuzz/run.sh TARGET [SECONDS [LIBFUZZER-OPTION...]]" >&2
  echo "targets: $(cd fuzz/corpus && echo *)" >&2
  exit 2
fi
target=$1
shift
if [[ ! -d fuzz/corpus/$target ]]; then
  echo "fuzz/run.sh: no seed corpus fuzz/corpus/$target; targets: $(cd fuzz/corpus && echo *)" >&2
  exit 2
fi
limit=()
if (($# > 0)); then
  limit=(-max_total_time="$1")
  shift
fi

if [[ ${LARK_FUZZ_NO_BUILD:-} != 1 ]]; then
  [[ -f build/fuzz/build.ninja ]] || cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz --target "$target"
fi

work=$PWD/build/fuzz/work/$target
artifacts=$PWD/build/fuzz/artifacts
rm -rf "$work"
mkdir -p "$work" "$artifacts"
cp fuzz/corpus/"$target"/* "$work"/

status=0
build/fuzz/fuzz/"$target" "${limit[@]}" -artifact_prefix="$artifacts/$target-" "$@" "$work" || status=$?
if ((status != 0)); then
  echo "fuzz/run.sh: $target stopped with status $status; what it wrote about the failing input is in $artifacts/ ($target-*)" >&2
fi
exit "$status"
