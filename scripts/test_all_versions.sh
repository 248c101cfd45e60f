#!/usr/bin/env bash
# Builds the plug-in for each host version (R23, S24, 2023, 2025, 2026), each in its own folder
# (build/version-N, Debug, no sanitizers), and runs each build's tests. ./scripts/test.sh covers
# the default version (2026) with the sanitizers; this script checks that the other builds, which
# differ only where the host's API does, compile and pass too. Exits non-zero on the first failure.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  cat <<'EOF'
usage: scripts/test_all_versions.sh [VERSION...]
       scripts/test_all_versions.sh --help

Builds and tests the plug-in for each VERSION (default: all five, 23 24 2023 2025 2026), in
build/version-VERSION.
EOF
}

versions=()
for argument in "$@"; do
  case "$argument" in
    -h | --help) usage; exit 0 ;;
    23 | 24 | 2023 | 2025 | 2026) versions+=("$argument") ;;
    *) echo "test_all_versions.sh: not a host version: $argument" >&2; usage >&2; exit 2 ;;
  esac
done
[ ${#versions[@]} -gt 0 ] || versions=(23 24 2023 2025 2026)

./scripts/deps.sh

for version in "${versions[@]}"; do
  build="build/version-$version"
  echo "== host version $version ($build)"
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZVBRIDGE_HOST_VERSION="$version" \
    -DZVBRIDGE_BUILD_TESTS=ON > /dev/null
  cmake --build "$build" --parallel "$(nproc)"
  ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" --timeout 300
done
echo "== all builds passed: ${versions[*]}"
