#!/usr/bin/env bash
# A long run of the plug-in against the renderer stand-in, watching the host for leaks: for each
# sync mode (and once more in mode 1 for a scene of thousands of instances), one zv-host serve
# process is driven by the renderer's UDP commands through start, camera, light, scene cameras and
# stop cycles, with an export after each cycle, and its resources are sampled every minute. Fails
# when a resource grows without bound or a cycle fails. Not part of the test run.
set -euo pipefail
# Each background job in a process group of its own: the cleanup ends a driver with all it started,
# and Ctrl-C reaches this script alone, whose cleanup then stops the rest in order.
set -m

repo="$(cd "$(dirname "$0")/.." && pwd)"

usage() {
  cat <<'EOF'
usage: scripts/soak.sh [MINUTES]
       scripts/soak.sh --help

Builds zv-host and the renderer stand-in in Release (build/release, or BUILD_DIR), installs the
stand-in into a temporary work folder and, for MINUTES (default 10), runs three lanes side by
side: "zv-host serve" on scenes/sample.json with ZV_SYNC_MODE=0 (the raw channel) and with 1 (the
scene protocol, to the stand-in's scene server at a free ZV_SCENE_SERVER port), and in mode 1 on
a generated scene of one mesh and 3,000 instances of it. Each is driven over UDP
(ZV_COMMAND_PORT) through cycles of StartSync, SyncCamera, SyncLight, SyncScene and StopSync,
each followed by "zv-host export" of its scene. The instances' lane also sends the model in
every cycle, by a second StartSync (one during a live sync opens the session again and sends the
model); every model sync gives every instance a new name, so thousands of entity paths go to the
scene server each time.

Between cycles, at the start and then about once a minute, it prints the serving host's resident
memory (VmRSS), open descriptors (/proc/PID/fd), threads (/proc/PID/task) and the shared-memory
objects of the lane's ZV_SHM_PREFIX in /dev/shm.

The rule: the first minute is warm-up. A resource grows without bound when its last sample lies
above the sample after the warm-up by more than its margin (memory 16 MB; descriptors 8; threads
4; shared-memory objects 2), or when it rose at every one of at least 5 samples after the warm-up
by more than its floor in all (memory 1.5 MB; the others 0). The floor is there because the host
keeps bounded histories on purpose (the last 1,000 console lines, dialog opens and status
events, up to 1,024 analytics events waiting for their collector): they fill by a few hundred
bytes a cycle for hours before they level off, so in a short run the resident memory of a
healthy host rises by a little at every sample (about 0.7 MB in 10 minutes). A leak of 20 kB a
cycle rises by about 4 MB in that time; smaller ones reach the 16 MB margin in a longer run.
A cycle that does not connect or stop within 60 seconds, an export that fails, or a host that
ends early fails the run as well.

Every process and shared-memory object the run started is stopped and removed however it ends,
Ctrl-C included; the work folder is kept and named when the run failed.
Exit codes: 0 no growth and every cycle passed, 1 growth or a failed cycle, 2 wrong usage.
EOF
}

minutes=10
case "$#:${1:-}" in
  0:) ;;
  1:-h | 1:--help) usage; exit 0 ;;
  1:*[!0-9]* | 1:0 | 1:) echo "soak.sh: MINUTES is a whole number of minutes, at least 1" >&2; usage >&2; exit 2 ;;
  1:*) minutes=$1 ;;
  *) echo "soak.sh: expected at most MINUTES" >&2; usage >&2; exit 2 ;;
esac

cd "$repo"
./scripts/deps.sh
build="${BUILD_DIR:-build/release}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZVBRIDGE_BUILD_TESTS=OFF > /dev/null
cmake --build "$build" --parallel "$(nproc)" --target zv-host zv-renderer-sim
host="$repo/$build/tools/host_sim/zv-host"
sim="$repo/$build/tools/renderer_sim/zv-renderer-sim"
instances=3000

work="$(mktemp -d -t zvsoak-XXXXXX)"
# Every program the run starts inherits this mark, by which the renderers it launched are found.
export ZVSOAK_RUN_ID="$$-$RANDOM"
shm_prefix() { echo "zvsoak$$_$1_"; }

# The lanes: an id (also its folder's name), and for each its sync mode, scene and name in output.
lanes=(mode0 mode1 instances)
lane_mode() { [ "$1" = mode0 ] && echo 0 || echo 1; }
lane_scene() { [ "$1" = instances ] && echo "$work/instances.json" || echo "$repo/scenes/sample.json"; }
lane_name() { [ "$1" = instances ] && echo "mode 1, $instances instances" || echo "mode $(lane_mode "$1")"; }
drivers=()
hosts=()

source scripts/launched_renderers.sh

# Asks the processes (or process groups: -PGID) to end, and kills what is left after 5 seconds.
stop_processes() {
  [ $# -gt 0 ] || return 0
  kill -- "$@" 2>/dev/null || true
  for _ in $(seq 50); do
    kill -0 -- "$@" 2>/dev/null || return 0
    sleep 0.1
  done
  kill -KILL -- "$@" 2>/dev/null || true
}

finish() {
  local status=$? pids
  trap - EXIT INT TERM
  stop_processes "${drivers[@]/#/-}"
  stop_processes "${hosts[@]}"
  wait 2>/dev/null || true
  mapfile -t pids < <(launched_renderers "ZVSOAK_RUN_ID=$ZVSOAK_RUN_ID")
  stop_processes "${pids[@]}"
  for lane in "${lanes[@]}"; do rm -f /dev/shm/"$(shm_prefix "$lane")"*; done
  if [ "$status" -eq 0 ]; then
    rm -rf -- "$work"
  else
    echo "work folder kept for inspection: $work"
  fi
  exit "$status"
}
trap finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# A port on 127.0.0.1 that nothing listens on (TCP), or that nothing is bound to (UDP).
free_port() {
  local port
  for _ in $(seq 50); do
    port=$((20000 + RANDOM % 40000))
    if ! (exec 3<> "/dev/tcp/127.0.0.1/$port") 2> /dev/null && ! grep -qi ":$(printf '%04X' "$port") " /proc/net/udp; then
      echo "$port"
      return 0
    fi
  done
  echo "soak.sh: found no free port on 127.0.0.1" >&2
  return 1
}

# One small mesh and `count` instances of it on a grid, in the host stand-in's JSON scene format.
write_instance_scene() {
  local file=$1 count=$2
  awk -v count="$count" 'BEGIN {
    print "{\"format\": \"zv-scene/1\", \"objects\": ["
    print "  {\"ref\": \"piece\", \"name\": \"Piece\", \"type\": \"polygon\","
    print "   \"points\": [[0, 0, 0], [1, 0, 0], [0, 1, 0], [0, 0, 1]], \"polygons\": [[0, 2, 1], [0, 1, 3], [0, 3, 2], [1, 2, 3]]},"
    for (i = 0; i < count; i++)
      printf "  {\"name\": \"Piece %d\", \"type\": \"instance\", \"matrix\": {\"pos\": [%d, 0, %d]}, \"params\": {\"1001\": {\"link\": \"piece\"}}}%s\n",
        i, 2 * (i % 60), 2 * int(i / 60), i + 1 < count ? "," : ""
    print "]}"
  }' > "$file"
}
write_instance_scene "$work/instances.json" "$instances"

echo '{"brief": true}' > "$work/script.json"
export ZV_REGISTRY_FILE="$work/registry.json"
"$sim" install "$work/renderer" --script "$work/script.json" > /dev/null

# One sample of the host: "minute rss_kb fds threads shm_objects".
sample() {
  local pid=$1 prefix=$2 minute=$3 rss
  rss="$(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status")"
  echo "$minute $rss $(ls "/proc/$pid/fd" | wc -l) $(ls "/proc/$pid/task" | wc -l) $(find /dev/shm -maxdepth 1 -name "$prefix*" | wc -l)"
}

# Waits until the host's output has a line holding `pattern` after line `after`; false after 60 s.
wait_for_status() {
  local output=$1 after=$2 pattern=$3
  for _ in $(seq 600); do
    awk -v after="$after" -v pattern="$pattern" 'NR > after && index($0, pattern) { found = 1 } END { exit !found }' \
      "$output" && return 0
    sleep 0.1
  done
  return 1
}

# Starts the live sync; false when it does not connect within 60 s.
start_sync() {
  local port=$1 output=$2 lines
  lines=$(wc -l < "$output")
  "$sim" command StartSync --port "$port"
  wait_for_status "$output" "$lines" "status: Connected to Zo Rudeda" || { echo "no connection within 60 s"; return 1; }
}

# True while the host's last status line says the live sync runs.
connected() {
  grep "status: " "$1" | tail -n 1 | grep -q "status: Connected to Zo Rudeda"
}

# One cycle through the serving host, then an export; false, after naming the step, when one fails.
cycle() {
  local lane=$1 port=$2 output=$3 folder=$4 scene lines
  scene="$(lane_scene "$lane")"
  start_sync "$port" "$output" || return 1
  if [ "$lane" = instances ]; then
    "$sim" command StartSync --port "$port"
    sleep 1
    connected "$output" || { echo "the model sync ended the live sync"; return 1; }
  fi
  for command in SyncCamera SyncLight SyncScene SyncCamera; do
    "$sim" command "$command" --port "$port"
    sleep 0.5
  done
  lines=$(wc -l < "$output")
  "$sim" command StopSync --port "$port"
  wait_for_status "$output" "$lines" "status: Not connected" || { echo "no stop within 60 s"; return 1; }
  # The export's module starts a command server of its own: on a port of its own.
  ZV_COMMAND_PORT=$export_port "$host" --document-folder "$folder" export "$scene" "$folder/out.zva" \
    > "$folder/export.out" 2>&1 \
    || { echo "the export failed:"; cat "$folder/export.out"; return 1; }
}

# Drives lane `lane` for the run's minutes; its samples go to $work/<lane>/samples.
drive() {
  local lane=$1 pid=$2 port=$3 folder="$work/$1" name started next minute=0 cycles=0 failed=0 line
  name="$(lane_name "$lane")"
  started=$(date +%s)
  next=$started
  while :; do
    kill -0 "$pid" 2>/dev/null || { echo "$name: zv-host ended early" >&2; return 1; }
    if [ "$(date +%s)" -ge "$next" ]; then
      line="$(sample "$pid" "$(shm_prefix "$lane")" "$minute")"
      echo "$line" >> "$folder/samples"
      read -r _ rss fds threads shm <<< "$line"
      printf '%-24s minute %3d  rss %7d kB  fds %4d  threads %3d  shm %2d  cycles %d (%d failed)\n' \
        "$name" "$minute" "$rss" "$fds" "$threads" "$shm" "$cycles" "$failed"
      [ "$minute" -lt "$minutes" ] || break
      minute=$((minute + 1))
      next=$((started + 60 * minute))
    fi
    cycles=$((cycles + 1))
    if ! cycle "$lane" "$port" "$folder/host.out" "$folder" > "$folder/cycle.out" 2>&1; then
      failed=$((failed + 1))
      echo "$name: cycle $cycles failed: $(cat "$folder/cycle.out")" >&2
    fi
  done
  echo "$cycles $failed" > "$folder/cycles"
}

# 0 when the samples of one column (2 rss, 3 fds, 4 threads, 5 shm) stay within `margin`, and do
# not rise at every sample after the warm-up by more than `floor` in all. The floor keeps the
# steady filling of the host's bounded histories (see --help) from counting as a leak.
bounded() {
  local samples=$1 column=$2 margin=$3 floor=$4 name=$5 lane=$6
  awk -v c="$column" -v margin="$margin" -v floor="$floor" -v name="$name" -v lane="$lane" '
    { value[NR] = $c }
    END {
      if (NR < 3) exit 0
      warm = value[2]; rising = 0
      for (i = 3; i <= NR; i++) if (value[i] > value[i - 1]) rising++
      if (value[NR] - warm > margin) {
        printf "%s: %s grew from %d after the warm-up to %d (margin %d)\n", lane, name, warm, value[NR], margin
        exit 1
      }
      if (NR - 2 >= 5 && rising == NR - 2 && value[NR] - warm > floor) {
        printf "%s: %s rose at every one of %d samples after the warm-up (%d to %d, floor %d)\n", lane, name, NR - 2, warm, value[NR], floor
        exit 1
      }
    }' "$samples"
}

echo "soak: $minutes minutes, both sync modes and $instances instances in mode 1 side by side; work folder $work"
for lane in "${lanes[@]}"; do
  folder="$work/$lane"
  mode="$(lane_mode "$lane")"
  scene="$(lane_scene "$lane")"
  mkdir -p "$folder/appdata" "$folder/timing"
  port="$(free_port)"
  scene_port="$(free_port)"
  ZV_SYNC_MODE=$mode ZV_COMMAND_PORT=$port ZV_SCENE_SERVER="127.0.0.1:$scene_port" \
    ZV_SHM_PREFIX="$(shm_prefix "$lane")" LOCALAPPDATA="$folder/appdata" ZV_COMMAND_TIMING_DIR="$folder/timing" \
    "$host" --document-folder "$folder" serve "$scene" > "$folder/host.out" 2>&1 &
  hosts+=($!)
  wait_for_status "$folder/host.out" 0 "status: Not connected" || { cat "$folder/host.out"; echo "soak.sh: $(lane_name "$lane"): zv-host did not start serving" >&2; exit 1; }
  echo "$(lane_name "$lane"): zv-host serve (process ${hosts[-1]}) on UDP $port, scene server 127.0.0.1:$scene_port"
  export_port="$(free_port)"
  ZV_SYNC_MODE=$mode ZV_SCENE_SERVER="127.0.0.1:$scene_port" ZV_SHM_PREFIX="$(shm_prefix "$lane")" \
    LOCALAPPDATA="$folder/appdata" ZV_COMMAND_TIMING_DIR="$folder/timing" export_port=$export_port \
    drive "$lane" "${hosts[-1]}" "$port" &
  drivers+=($!)
done

status=0
for driver in "${drivers[@]}"; do wait "$driver" || status=1; done
drivers=()
echo
for lane in "${lanes[@]}"; do
  samples="$work/$lane/samples"
  name="$(lane_name "$lane")"
  read -r cycles failed < "$work/$lane/cycles" || { cycles=0; failed=1; }
  echo "$name: $cycles cycles, $failed failed"
  [ "$failed" -eq 0 ] || status=1
  bounded "$samples" 2 16384 1536 "resident memory (kB)" "$name" || status=1
  bounded "$samples" 3 8 0 "open descriptors" "$name" || status=1
  bounded "$samples" 4 4 0 "threads" "$name" || status=1
  bounded "$samples" 5 2 0 "shared-memory objects" "$name" || status=1
done
[ "$status" -eq 0 ] && echo "soak: passed" || echo "soak: FAILED"
exit "$status"
