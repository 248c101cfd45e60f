#!/usr/bin/env bash
# Fuzzes the wide XML DOM with libFuzzer for the given number of seconds (default 60).
# Builds with clang in its own folder (build/fuzz), only the target it runs. New inputs collect in
# build/fuzz/xml_corpus; a crashing input is written to build/fuzz/ and the script fails.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
build=build/fuzz

./scripts/deps.sh

cmake -S . -B "$build" -G Ninja \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
  -DZVBRIDGE_BUILD_FUZZ=ON -DZVBRIDGE_BUILD_TESTS=OFF
cmake --build "$build" --target xml_fuzz

corpus="$build/xml_corpus"
mkdir -p "$corpus"
"$build/fuzz/xml_fuzz" -max_total_time="$seconds" -max_len=4096 -dict=fuzz/xml.dict \
  -artifact_prefix="$build/" "$corpus" fuzz/xml_seeds
