#!/usr/bin/env bash
# Fuzzes the scene and message readers (and through them every entity, asset and constraint
# reader) with libFuzzer for the given number of seconds (default 60). Builds with clang in its
# own folder (build/fuzz-scene-messages), only the target it runs. New inputs collect in
# build/fuzz-scene-messages/messages_corpus; a crashing input is written to
# build/fuzz-scene-messages/ and the script fails.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
build=build/fuzz-scene-messages

./scripts/deps.sh

cmake -S . -B "$build" -G Ninja \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
  -DZVBRIDGE_BUILD_FUZZ=ON -DZVBRIDGE_BUILD_TESTS=OFF
cmake --build "$build" --target scene_messages_fuzz -- -j3

corpus="$build/messages_corpus"
mkdir -p "$corpus"
"$build/fuzz/scene_protocol/scene_messages_fuzz" -max_total_time="$seconds" -max_len=8192 \
  -rss_limit_mb=2048 -artifact_prefix="$build/" "$corpus" fuzz/scene_protocol/message_seeds
