#!/usr/bin/env bash
# CI for the Windows build: installs the MinGW-w64 cross compiler, Wine and
# the GoogleTest sources when missing, cross-builds, runs the whole suite
# under Wine, and builds the Windows archive.
set -euo pipefail
cd "$(dirname "$0")/.."

.ci/install-missing.sh g++-mingw-w64-x86-64 wine wine64 googletest cmake ninja-build groff-base

cmake --preset windows
cmake --build --preset windows

# One Wine server for the whole run, kept alive between the test programs
# and started before CTest: a server or its helpers started by the first
# test would inherit CTest's output pipe and keep every test waiting.
export WINEPREFIX="$PWD/build/windows/wine-prefix"
export WINEDEBUG=-all
mkdir -p "$WINEPREFIX"
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
wineserver -p
wine wineboot </dev/null >/dev/null 2>&1

# CTest lists each program's tests by running it under Wine before the run.
# Wine now and then fails to start a program right after the prefix was
# made (status 1, nothing printed); the lists it did make are kept, so a
# second try lists only the programs that failed, and a program that fails
# every time still stops the build here.
for attempt in 1 2 3; do
  if ctest --preset windows -N >build/windows/test-lists.log 2>&1; then
    break
  fi
  echo "Listing the tests under Wine failed (try $attempt of 3):" >&2
  grep -A8 'CMake Error' build/windows/test-lists.log >&2 || true
  if ((attempt == 3)); then
    exit 1
  fi
  sleep 5
done

# The same start-up failure can strike a test program (it then fails at once,
# having printed nothing): a failed test is run up to twice more, so that
# only one that fails every time fails the build.
ctest --preset windows --repeat until-pass:3
cmake --build --preset windows-package
