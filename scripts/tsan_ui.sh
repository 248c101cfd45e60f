#!/usr/bin/env bash
# Builds the user-interface race tests with ThreadSanitizer, in a build folder of their own and
# only that program, and runs them: the status line's setters on several threads against the main
# thread's drawing, and update replies against the dialogs. Arguments go to the test program
# (for example --gtest_filter='StatusAreaRace*'); JOBS limits the parallel compile jobs.
# Exits non-zero on a failed test or on any report of ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" = "-h" ] || [ "${1:-}" = "--help" ]; then
  cat <<'USAGE'
usage: scripts/tsan_ui.sh [TEST OPTIONS]
       scripts/tsan_ui.sh --help

Builds zv_ui_tsan_tests with ThreadSanitizer in build/tsan-ui and runs it: the status line's
setters on four threads while the main thread draws 1,000 frames, and 50 update replies while the
dialogs open and close. TEST OPTIONS go to the GoogleTest program (e.g. --gtest_filter=...).
JOBS limits the parallel compile jobs. Exit codes: 0 clean, non-zero on a failed test or a race.
USAGE
  exit 0
fi

build=build/tsan-ui
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZVBRIDGE_TSAN=ON -DZVBRIDGE_BUILD_TESTS=ON
cmake --build "$build" --target zv_ui_tsan_tests --parallel "${JOBS:-$(nproc)}"
# halt_on_error: the first race ends the run with its report instead of scrolling past.
# The suppressions cover only the fake servers' uninstrumented HTTP library (see the file).
TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/support/tsan.supp}" \
  "$build/tests/source/zv_ui_tsan_tests" "$@"
