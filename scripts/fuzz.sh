#!/usr/bin/env bash
# Fuzzes one reader with libFuzzer for the given number of seconds (default 60), or every reader in
# turn for that long each ("all"). Builds with clang in its own folder (build/fuzz), only the
# targets it runs. New inputs collect in build/fuzz/<target>_corpus; a crashing input is written to
# build/fuzz/ and the script fails (with "all", after the other targets have run).
# Not part of the test run.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  cat <<'EOF_USAGE'
usage: scripts/fuzz.sh TARGET [SECONDS]
       scripts/fuzz.sh all [SECONDS]
       scripts/fuzz.sh --help

TARGET is one of
  xml             the wide XML DOM's parser
  scene-wire      the scene protocol's primitive readers
  scene-messages  the scene and message readers
  scene-answers   the scene client's reading of the scene server's replies
  command         the command server's handling and dispatch of one UDP datagram
  update-reply    the reader of the update service's reply
  raw-channel     the connector's reading of the renderer's answers, acknowledgements and status
  scene-json      the host stand-in's JSON scene-file reader
  registry        the registry file store
  zva             the renderer stand-in's .zva package decoder
"all" runs every target in turn, each for SECONDS.
SECONDS is how long to fuzz each target (default 60).
EOF_USAGE
}

all_targets=(xml scene-wire scene-messages scene-answers command update-reply raw-channel scene-json registry zva)

# Sets target, folder (under the build), options and seeds for a TARGET name; false for none.
select_target() {
  case "$1" in
    xml) target=xml_fuzz; folder=fuzz; options=(-max_len=4096 -dict=fuzz/xml.dict); seeds=fuzz/xml_seeds ;;
    scene-wire) target=scene_wire_fuzz; folder=fuzz/scene_protocol; options=(-max_len=4096 -rss_limit_mb=2048)
      seeds=fuzz/scene_protocol/seeds ;;
    scene-messages) target=scene_messages_fuzz; folder=fuzz/scene_protocol; options=(-max_len=8192 -rss_limit_mb=2048)
      seeds=fuzz/scene_protocol/message_seeds ;;
    scene-answers) target=scene_answer_fuzz; folder=fuzz/scene_protocol
      options=(-max_len=10000 -timeout=30 -dict=fuzz/scene_protocol/answer.dict); seeds=fuzz/scene_protocol/answer_seeds ;;
    command) target=command_fuzz; folder=fuzz/source; options=(-max_len=600 -dict=fuzz/source/command.dict)
      seeds=fuzz/source/command_seeds ;;
    update-reply) target=update_reply_fuzz; folder=fuzz/common_utils
      options=(-max_len=4096 -dict=fuzz/common_utils/update_reply.dict); seeds=fuzz/common_utils/update_reply_seeds ;;
    raw-channel) target=raw_channel_fuzz; folder=fuzz/connector; options=(-max_len=256 -timeout=30)
      seeds=fuzz/connector/raw_channel_seeds ;;
    scene-json) target=scene_json_fuzz; folder=fuzz/host; options=(-max_len=16384 -dict=fuzz/host/scene_json.dict)
      seeds=fuzz/host/scene_json_seeds ;;
    registry) target=registry_fuzz; folder=fuzz/os; options=(-max_len=4096 -dict=fuzz/os/registry.dict)
      seeds=fuzz/os/registry_seeds ;;
    zva) target=zva_fuzz; folder=fuzz/renderer_sim; options=(-max_len=8192 -dict=fuzz/renderer_sim/zva.dict)
      seeds=fuzz/renderer_sim/zva_seeds ;;
    *) return 1 ;;
  esac
}

case "${1:-}" in
  -h | --help) usage; exit 0 ;;
  all) names=("${all_targets[@]}") ;;
  *)
    if ! select_target "${1:-}"; then
      echo "fuzz.sh: expected a TARGET or all, not '${1:-}'" >&2
      usage >&2
      exit 2
    fi
    names=("$1") ;;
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
build_targets=()
for name in "${names[@]}"; do
  select_target "$name"
  build_targets+=("$target")
done
cmake --build "$build" --target "${build_targets[@]}"

failed=()
for name in "${names[@]}"; do
  select_target "$name"
  corpus="$build/${target}_corpus"
  mkdir -p "$corpus"
  echo "fuzz.sh: $name for $seconds s" >&2
  runner=()
  # Each attach looks through every process for the renderer's updater; in a PID namespace of its
  # own (where the system allows one) there are only a few, which makes the target many times faster.
  if [ "$name" = raw-channel ] && unshare -pf --mount-proc true 2>/dev/null; then runner=(unshare -pf --mount-proc); fi
  "${runner[@]}" "$build/$folder/$target" -max_total_time="$seconds" "${options[@]}" -artifact_prefix="$build/" "$corpus" "$seeds" ||
    failed+=("$name")
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz.sh: findings in: ${failed[*]}" >&2
  exit 1
fi
