#!/usr/bin/env bash
# Installs what is missing, builds the tests with AddressSanitizer and UndefinedBehaviorSanitizer,
# and runs them, with the one ThreadSanitizer program first. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/deps.sh

# Line tables only: enough for the sanitizers' stack traces, and much less to compile and link
# than full debug information.
debug_flags=(-DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1)

# The export pass against the main thread's session calls, under ThreadSanitizer: only the one
# program, so the extra build stays small.
tsan=build/test-tsan
cmake -S . -B "$tsan" -G Ninja "${debug_flags[@]}" -DZVBRIDGE_TSAN=ON -DZVBRIDGE_BUILD_TESTS=ON
cmake --build "$tsan" --target zv_sync_pass_thread_tests --parallel "$(nproc)"
"$tsan/tests/source/zv_sync_pass_thread_tests"

build=build/test
cmake -S . -B "$build" -G Ninja "${debug_flags[@]}" -DZVBRIDGE_SANITIZE=ON -DZVBRIDGE_BUILD_TESTS=ON
cmake --build "$build" --parallel "$(nproc)"
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" --timeout 300
