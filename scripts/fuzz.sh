#!/usr/bin/env bash
# Fuzzes one reader with libFuzzer for the given number of seconds (default 60). Builds with clang
# in its own folder (build/fuzz), only the target it runs. New inputs collect in
# build/fuzz/<target>_corpus; a crashing input is written to build/fuzz/ and the script fails.
# Not part of the test run.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  cat <<'EOF'
usage: scripts/fuzz.sh TARGET [SECONDS]
       scripts/fuzz.sh --help

TARGET is one of
  xml             the wide XML DOM's parser
  scene-wire      the scene protocol's primitive readers
  scene-messages  the scene and message readers
SECONDS is how long to fuzz (default 60).
EOF
}

case "${1:-}" in
  -h | --help) usage; exit 0 ;;
  xml) target=xml_fuzz; folder=fuzz; options=(-max_len=4096 -dict=fuzz/xml.dict); seeds=fuzz/xml_seeds ;;
  scene-wire) target=scene_wire_fuzz; folder=fuzz/scene_protocol; options=(-max_len=4096 -rss_limit_mb=2048)
    seeds=fuzz/scene_protocol/seeds ;;
  scene-messages) target=scene_messages_fuzz; folder=fuzz/scene_protocol; options=(-max_len=8192 -rss_limit_mb=2048)
    seeds=fuzz/scene_protocol/message_seeds ;;
  *) echo "fuzz.sh: expected a TARGET, not '${1:-}'" >&2; usage >&2; exit 2 ;;
esac
seconds="${2:-60}"
if ! [[ "$seconds" =~ ^[1-9][0-9]*$ ]] || [ $# -gt 2 ]; then
  echo "fuzz.sh: SECONDS is a whole number of seconds, not '${2:-}'" >&2
  usage >&2
  exit 2
fi
build=build/fuzz

./scripts/deps.sh

cmake -S . -B "$build" -G Ninja \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
  -DZVBRIDGE_BUILD_FUZZ=ON -DZVBRIDGE_BUILD_TESTS=OFF
cmake --build "$build" --target "$target"

corpus="$build/${target}_corpus"
mkdir -p "$corpus"
"$build/$folder/$target" -max_total_time="$seconds" "${options[@]}" -artifact_prefix="$build/" "$corpus" "$seeds"
