#!/usr/bin/env bash
# Installs the Debian packages the game and its tests need (as root).
set -euo pipefail
packages=(
  g++ cmake make pkg-config
  freeglut3-dev libglew-dev libopenal-dev libgl1-mesa-dri
  console-data
  libgtest-dev libbenchmark-dev
  xvfb xdotool x11-apps x11-utils xterm imagemagick
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
