#!/usr/bin/env bash
# The main job: builds in Release, installs the renderer stand-in into a temporary work folder
# (unless the registry store ZV_REGISTRY_FILE already names an installation), then has the host
# stand-in (zv-host) load the plug-in module, open a scene file, sync it live from the plug-in's
# dialog, sync it again in the second sync mode (ZV_SYNC_MODE=1: the scene protocol, to the
# renderer's scene server) and export it to OUTPUT_DIR/demo.zva with the plug-in's scene saver, and
# prints what each step showed, what the renderer received and how long each step took.
#
# Every renderer (and updater) the demo launches is stopped however it ends, and the work folder
# is removed, or kept and named when the demo failed.
set -euo pipefail

repo="$(cd "$(dirname "$0")/.." && pwd)"

usage() {
  cat <<'EOF'
usage: scripts/demo.sh [OUTPUT_DIR] [SCENE_FILE]
       scripts/demo.sh --help

Builds the plug-in module (zvbridge.xdl64), the host stand-in zv-host and the renderer stand-in in
Release (build/release), installs the renderer stand-in into a temporary work folder unless
ZV_REGISTRY_FILE already names an installation, and runs zv-host three times on SCENE_FILE
(default: scenes/sample.json of the repository): "sync" (a live sync from the plug-in's dialog),
"sync" again with ZV_SYNC_MODE=1 (the second sync mode: the model goes to the renderer's scene
server over the scene protocol) and "export" to OUTPUT_DIR/demo.zva. SCENE_FILE is a JSON scene
(platform/host/README.md) or an OBJ, glTF, GLB, FBX or DAE file. OUTPUT_DIR (a new temporary
folder by default) is created when missing and must be writable; the document is synced as
OUTPUT_DIR/<scene name>.c4d (never written), and the folder also receives the renderer's records
(renderer-record.json of the first sync; renderer-record.mode1.json and, of its scene server,
renderer-record.mode1.scene.json of the second), the decoded package and, unless LOCALAPPDATA is
set, the log.

Honours ZV_REGISTRY_FILE, ZV_SHM_PREFIX, LOCALAPPDATA and ZV_SCENE_SERVER (where the scene server
listens, host:port; default: a free port on 127.0.0.1) from the environment.
Exit codes: 0 success, 1 failure (a missing or bad scene file; a failed attach stops the demo),
2 wrong usage.
EOF
}

fail() {
  echo "demo.sh: $*" >&2
  exit 1
}

for argument in "$@"; do
  case "$argument" in
    -h | --help) usage; exit 0 ;;
    -*) echo "demo.sh: unknown option $argument" >&2; usage >&2; exit 2 ;;
  esac
done
if [ $# -gt 2 ]; then
  echo "demo.sh: expected at most OUTPUT_DIR and SCENE_FILE" >&2
  usage >&2
  exit 2
fi

# SCENE_FILE, found readable before anything is built; absolute, as the script changes folders.
check_scene() {
  local file="$1"
  [ -e "$file" ] || fail "the scene file $file does not exist"
  [ -f "$file" ] || fail "the scene file $file is not a file"
  [ -r "$file" ] || fail "the scene file $file is not readable"
  echo "$(cd -- "$(dirname -- "$file")" && pwd)/$(basename -- "$file")"
}
scene="$(check_scene "${2:-$repo/scenes/sample.json}")"

# OUTPUT_DIR, made when missing and found writable before anything starts; printed absolute.
prepare_output() {
  local dir="$1" probe
  mkdir -p -- "$dir" 2>/dev/null || fail "cannot create the output folder $dir"
  probe="$(mktemp -p "$dir" .zvdemo-probe-XXXXXX 2>/dev/null)" || fail "the output folder $dir is not writable"
  rm -f -- "$probe"
  (cd -- "$dir" && pwd)
}
if [ $# -ge 1 ]; then
  output="$(prepare_output "$1")"
else
  output="$(mktemp -d -t zvdemo-XXXXXX)"
fi

cd "$repo"
./scripts/deps.sh

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZVBRIDGE_BUILD_TESTS=OFF > /dev/null
cmake --build "$build" --parallel "$(nproc)" --target zv-host zv-renderer-sim
sim="$build/tools/renderer_sim/zv-renderer-sim"

work="$(mktemp -d -t zvdemo-work-XXXXXX)"
# Every program the demo starts inherits this mark, by which the renderer it launched is found.
export ZVDEMO_RUN_ID="$$-$RANDOM"
own_prefix=""
if [ -z "${ZV_SHM_PREFIX:-}" ]; then
  own_prefix="zvdemo$$_"
  export ZV_SHM_PREFIX="$own_prefix"
fi
export LOCALAPPDATA="${LOCALAPPDATA:-$output/appdata}"
log="$LOCALAPPDATA/ve_zudeduz/Saved/Logs/dcc_zvplugin.log"
export ZV_RENDERER_RECORD="$output/renderer-record.json"
scene_mode_record="$output/renderer-record.mode1.json"
rm -f "$ZV_RENDERER_RECORD" "$scene_mode_record" "${scene_mode_record%.json}.scene.json"
# The first sync and the export run in the first sync mode, whatever the caller's environment says.
export ZV_SYNC_MODE=0

# A port on 127.0.0.1 that nothing listens on, for the scene server of the second sync mode; below
# the system's range of ephemeral ports, so that no outgoing connection holds it.
free_port() {
  local port ephemeral
  ephemeral="$(cut -f1 /proc/sys/net/ipv4/ip_local_port_range 2> /dev/null || echo 32768)"
  for _ in $(seq 50); do
    port=$((10000 + RANDOM % (ephemeral - 10000)))
    if ! (exec 3<> "/dev/tcp/127.0.0.1/$port") 2> /dev/null; then
      echo "$port"
      return 0
    fi
  done
  return 1
}
if [ -z "${ZV_SCENE_SERVER:-}" ]; then
  scene_port="$(free_port)" || fail "found no free port on 127.0.0.1 for the scene server"
  export ZV_SCENE_SERVER="127.0.0.1:$scene_port"
fi

source scripts/launched_renderers.sh

# Asks them to end (they remove their mappings then), and kills what is left after 5 seconds.
stop_launched_renderers() {
  local pids
  mapfile -t pids < <(launched_renderers "ZVDEMO_RUN_ID=$ZVDEMO_RUN_ID")
  [ ${#pids[@]} -gt 0 ] || return 0
  echo "stopping the renderer the demo launched (process ${pids[*]})"
  kill "${pids[@]}" 2>/dev/null || true
  for _ in $(seq 50); do
    mapfile -t pids < <(launched_renderers "ZVDEMO_RUN_ID=$ZVDEMO_RUN_ID")
    [ ${#pids[@]} -gt 0 ] || return 0
    sleep 0.1
  done
  kill -KILL "${pids[@]}" 2>/dev/null || true
}

finish() {
  local status=$?
  trap - EXIT INT TERM
  if [ -n "${host_pid:-}" ]; then
    kill "$host_pid" 2>/dev/null || true
    wait "$host_pid" 2>/dev/null || true
  fi
  stop_launched_renderers
  # Mappings a killed renderer left behind, under the prefix this run made up (never a given one).
  if [ -n "$own_prefix" ]; then rm -f /dev/shm/"$own_prefix"*; fi
  if [ "$status" -eq 0 ]; then
    rm -rf -- "$work"
  else
    echo "work folder kept for inspection: $work"
  fi
  echo "log: $log"
  exit "$status"
}
trap finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

if [ -n "${ZV_REGISTRY_FILE:-}" ] && grep -qF 'Zo Rudeda' "$ZV_REGISTRY_FILE" 2>/dev/null; then
  echo "using the renderer installation named in $ZV_REGISTRY_FILE"
else
  export ZV_REGISTRY_FILE="$work/registry.json"
  echo '{"brief": true}' > "$work/script.json"
  "$sim" install "$work/renderer" --script "$work/script.json" > /dev/null
  echo "renderer stand-in installed in $work/renderer"
fi

# zv-host in the background, so a signal to this script is handled at once rather than after it.
run_host() {
  local status=0
  "$build/tools/host_sim/zv-host" --document-folder "$output" "$@" &
  host_pid=$!
  wait "$host_pid" || status=$?
  host_pid=""
  if [ "$status" -ne 0 ]; then
    echo
    echo "== zv-host $1 failed (exit code $status); the end of the log:"
    tail -n 5 "$log" 2>/dev/null || echo "(no log was written)"
    exit "$status"
  fi
}

echo "== zv-host sync: a live sync from the plug-in's dialog"
run_host sync "$scene"
# The second mode's renderer starts afresh, with its own records.
stop_launched_renderers
echo
echo "== ZV_SYNC_MODE=1 zv-host sync: the same live sync in the second sync mode, the model going to"
echo "   the renderer's scene server at $ZV_SCENE_SERVER (the scene protocol)"
ZV_SYNC_MODE=1 ZV_RENDERER_RECORD="$scene_mode_record" run_host sync "$scene"
echo
echo "== zv-host export: the plug-in's scene saver"
run_host export "$scene" "$output/demo.zva"

echo
echo "== the package $output/demo.zva, as the stand-in reads it (decoded in full: $output/demo.zva.json)"
"$sim" decode-zva "$output/demo.zva" > "$output/demo.zva.json"
"$sim" decode-zva "$output/demo.zva" --entries
echo
echo "output: $output (the renderer's records: $ZV_RENDERER_RECORD, $scene_mode_record)"
