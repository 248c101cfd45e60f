# Sourced by the scripts that start renderers. A run exports a mark (NAME=VALUE) that every program
# it starts inherits; `launched_renderers MARK` prints the ids of the renderer and updater
# processes whose environment holds that mark, so a run stops exactly what it launched.
launched_renderers() {
  local mark=$1 folder comm
  for folder in /proc/[0-9]*; do
    comm="$(cat "$folder/comm" 2>/dev/null)" || continue
    case "$comm" in ru_zadireru.exe | upkeep.exe) ;; *) continue ;; esac
    if grep -qzxF "$mark" "$folder/environ" 2>/dev/null; then echo "${folder#/proc/}"; fi
  done
}
