#!/usr/bin/env bash
# Builds the game for the browser into build-web/ (the desktop builds are
# left alone): installs the Debian packages it needs (Emscripten, CMake, the
# console font, a compiler for the font converter), those not yet installed
# only, then configures and builds. build-web/site/ is then all a web server
# needs. Says one line per stage and keeps each stage's whole output in a
# log of build-web/ (install.log, configure.log, build.log); a stage that
# fails shows the end of its log. JOBS sets the build's parallel jobs
# (default: the number of processors).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/progress.sh

install_web_packages() {
  local packages=(emscripten cmake make g++ console-data python3) missing=() p
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  ((${#missing[@]})) || return 0
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# Debian's Emscripten finds its JavaScript tools (the optimizer's acorn)
# through Debian's node module folder, whichever node runs them.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
# Emscripten builds its C and C++ libraries into its cache at the first
# use; where that cache is not writable, it goes into build-web/.
cache=/usr/share/emscripten/cache
if [[ -z ${EM_CACHE:-} && -d $cache && ! -w $cache ]]; then
  export EM_CACHE=$PWD/build-web/emscripten-cache
fi

step "build-web.sh: installing packages" build-web/install.log install_web_packages || exit
step "build-web.sh: configuring" build-web/configure.log \
  emcmake cmake -S . -B build-web -DTQ_WEB=ON -DCMAKE_BUILD_TYPE=Release || exit
step "build-web.sh: building" build-web/build.log \
  cmake --build build-web -j"${JOBS:-$(nproc)}" || exit
echo "build-web.sh: the game's site is in build-web/site/"
