#!/usr/bin/env bash
# Fuzzes the scene protocol's primitive readers with libFuzzer for the given number of seconds
# (default 60). Builds with clang in its own folder (build/fuzz-scene), only the target it runs.
# New inputs collect in build/fuzz-scene/wire_corpus; a crashing input is written to
# build/fuzz-scene/ and the script fails.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
build=build/fuzz-scene

./scripts/deps.sh

cmake -S . -B "$build" -G Ninja \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
  -DZVBRIDGE_BUILD_FUZZ=ON -DZVBRIDGE_BUILD_TESTS=OFF
cmake --build "$build" --target scene_wire_fuzz -- -j3

corpus="$build/wire_corpus"
mkdir -p "$corpus"
"$build/fuzz/scene_protocol/scene_wire_fuzz" -max_total_time="$seconds" -max_len=4096 \
  -rss_limit_mb=2048 -artifact_prefix="$build/" "$corpus" fuzz/scene_protocol/seeds
