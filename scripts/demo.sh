#!/usr/bin/env bash
# The main job: builds in Release, installs the renderer stand-in into a temporary folder (unless
# the registry store ZV_REGISTRY_FILE already names an installation), then syncs a generated scene
# of many meshes, instances and materials live, exports it to OUTPUT_DIR/demo.zva, and prints what
# the renderer received and how long each step took.
#
#   ./scripts/demo.sh [OUTPUT_DIR]      (a temporary folder by default)
#
# Honours ZV_REGISTRY_FILE, ZV_SHM_PREFIX and LOCALAPPDATA from the environment.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/deps.sh

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZVBRIDGE_BUILD_TESTS=OFF > /dev/null
cmake --build "$build" --parallel "$(nproc)" --target zv-demo zv-renderer-sim
sim="$build/tools/renderer_sim/zv-renderer-sim"

output="${1:-$(mktemp -d -t zvdemo-XXXXXX)}"
mkdir -p "$output"
output="$(cd "$output" && pwd)"
work="$(mktemp -d -t zvdemo-work-XXXXXX)"
export ZV_SHM_PREFIX="${ZV_SHM_PREFIX:-zvdemo$$_}"
export LOCALAPPDATA="${LOCALAPPDATA:-$work/appdata}"
export ZV_RENDERER_RECORD="$output/renderer-record.json"
rm -f "$ZV_RENDERER_RECORD"

if [ -n "${ZV_REGISTRY_FILE:-}" ] && grep -qF 'Zo Rudeda' "$ZV_REGISTRY_FILE" 2>/dev/null; then
  echo "using the renderer installation named in $ZV_REGISTRY_FILE"
else
  export ZV_REGISTRY_FILE="$work/registry.json"
  echo '{"brief": true}' > "$work/script.json"
  "$sim" install "$work/renderer" --script "$work/script.json" > /dev/null
  echo "renderer stand-in installed in $work/renderer"
fi

# The renderer the demo launches keeps running after it; stop it however the demo ends.
stop_renderer() {
  local pid
  pid="$(grep -o '"pid": *[0-9]*' "$ZV_RENDERER_RECORD" 2>/dev/null | head -n 1 | grep -o '[0-9]*$' || true)"
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
}
trap stop_renderer EXIT

status=0
"$build/tools/demo/zv-demo" "$output" || status=$?

echo
echo "== the package $output/demo.zva, as the stand-in reads it (full: zv-renderer-sim decode-zva)"
"$sim" decode-zva "$output/demo.zva" > "$output/demo.zva.json"
sed -n '/"entries"/,/^  \]/p' "$output/demo.zva.json"
echo
echo "output: $output (the renderer's record: $ZV_RENDERER_RECORD)"
exit "$status"
