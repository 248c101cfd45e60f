#!/usr/bin/env bash
# Builds the Google Benchmark programs in Release and runs each of them (extra arguments are
# passed to every program, e.g. --benchmark_filter=Bundle).
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/deps.sh

build=build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZVBRIDGE_BUILD_BENCH=ON -DZVBRIDGE_BUILD_TESTS=OFF
cmake --build "$build" --parallel "$(nproc)"
for program in "$build"/bench/zv_*_bench "$build"/bench/scene_protocol/zv_*_bench; do
  echo "== $(basename "$program")"
  "$program" "$@"
done
