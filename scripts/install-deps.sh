#!/usr/bin/env bash
# Installs the Debian packages the project needs (as root), those not yet
# installed only:
#   install-deps.sh game   what the game needs to build and run
#   install-deps.sh        that, and the tools of the tests and the benchmark
#                          (the browser build's too: Emscripten, Chromium,
#                          and Node.js with npm where the machine has none)
set -euo pipefail
game=(
  g++ cmake make pkg-config
  freeglut3-dev libglew-dev libopenal-dev libgl1-mesa-dri
  console-data
)
tests=(
  libgtest-dev
  libxtst-dev libxdamage-dev
  xvfb xdotool x11-apps x11-utils xterm imagemagick gdb strace
  emscripten chromium python3
)
# The web tests' npm packages need node and npm; a machine that has its own
# (not Debian's) keeps them.
command -v node >/dev/null 2>&1 || tests+=(nodejs)
command -v npm >/dev/null 2>&1 || tests+=(npm)
case ${1:-} in
  game) packages=("${game[@]}") ;;
  "") packages=("${game[@]}" "${tests[@]}") ;;
  *) echo "usage: install-deps.sh [game]" >&2; exit 2 ;;
esac
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
