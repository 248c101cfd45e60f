#!/usr/bin/env bash
# Builds platform/os and its tests for Windows x86-64 with Debian's MinGW-w64 and runs them under
# wine, in a wine prefix of its own that is removed afterwards. Installs the Debian 12 packages it
# needs first (only what is missing). Not part of ./scripts/test.sh. Options go to the test
# program, e.g. --gtest_filter='SharedMemory.*'.
set -euo pipefail
cd "$(dirname "$0")/.."

# googletest: the GoogleTest sources (/usr/src/googletest), built here with the cross compiler.
./scripts/deps.sh cmake ninja-build g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-x86-64-dev \
  googletest wine wine64

build=build/windows
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DZVBRIDGE_OS_ONLY=ON -DZVBRIDGE_BUILD_TESTS=ON
cmake --build "$build" --parallel "$(nproc)"

WINEPREFIX=$(mktemp -d /tmp/zvwine-XXXXXX)
export WINEPREFIX WINEDEBUG=-all
cleanup() {
  wineserver -k 2>/dev/null || true
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT
# The first start sets the prefix up. Debian's wine is 64-bit only, so its note that the 32-bit
# part is missing is left unprinted.
wine wineboot --init > /dev/null 2>&1
# Debian's `wine` runs a 64-bit program with its wine64 loader.
wine "$build/tests/os/zv_os_tests.exe" "$@"
