#!/usr/bin/env bash
# Installs the Debian 12 packages the project needs; does nothing when all are there.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config git
  juce-modules-source libfreetype-dev libpng-dev libjpeg-dev zlib1g-dev
  libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev libgl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-open-sans fonts-dejavu-core xvfb xauth
  clang libclang-rt-14-dev iproute2
  libdbus-1-dev libxss1
)

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[[ $(id -u) -ne 0 ]] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
