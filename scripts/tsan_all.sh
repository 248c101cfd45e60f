#!/usr/bin/env bash
# Builds every test program with ThreadSanitizer, in a build folder of its own, and runs the whole
# suite once through CTest. Slow (the build and the instrumented run each take a long while), so
# it is not part of scripts/test.sh. JOBS limits the parallel compile jobs and test processes.
# Exits non-zero on a failed test or on any report of ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  cat <<'USAGE'
usage: scripts/tsan_all.sh [CTEST OPTIONS]
       scripts/tsan_all.sh --help

Builds all test programs with ThreadSanitizer in build/tsan-all and runs every test once under
CTest. CTEST OPTIONS go to ctest (e.g. -R 'CommandServer' to run a part). JOBS limits the
parallel compile jobs and test processes (default: the number of processors).
Races in our code fail the test that ran into them; tests/support/tsan.supp lists the only
suppressions (code outside this project). Exit codes: 0 clean, non-zero on a failed test or race.
USAGE
}
case "${1:-}" in
  -h|--help) usage; exit 0 ;;
esac

jobs=${JOBS:-$(nproc)}
build=build/tsan-all
launcher=()
if command -v ccache > /dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
# Line tables only: enough for the reports' stack traces.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
  -DCMAKE_C_FLAGS_DEBUG=-g1 -DZVBRIDGE_TSAN=ON -DZVBRIDGE_BUILD_TESTS=ON "${launcher[@]}"
cmake --build "$build" --parallel "$jobs"
# halt_on_error: a race ends its test with the report, and the test fails.
export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/support/tsan.supp}"
ctest --test-dir "$build" --output-on-failure --parallel "$jobs" --timeout 900 "$@"
