#!/usr/bin/env bash
# Installs the Debian 12 packages the build needs, or the packages named as arguments; only what
# is missing, so a second run is quick.
set -euo pipefail

build_packages=(
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  libspdlog-dev libfmt-dev nlohmann-json3-dev
  libzip-dev zipcmp zipmerge ziptool
  libtbb-dev uuid-dev
  libcurl4-openssl-dev libcpp-httplib-dev libssl-dev libbrotli-dev zlib1g-dev
  libpoco-dev
  libassimp-dev assimp-testmodels libstb-dev libtiff-dev
  libgtest-dev libgmock-dev libbenchmark-dev
)
if [ $# -gt 0 ]; then packages=("$@"); else packages=("${build_packages[@]}"); fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi
