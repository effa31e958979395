#!/usr/bin/env bash
# Installs what the game needs, builds it in build-play/ (the test builds
# build/ and build-asan/ are left alone), puts the program in game/ and
# starts it there. The program keeps the saves and the high-score table in
# its own folder, so they stay in game/ through any rebuild. Without a sound
# device the game plays without sound (OpenAL Soft's null driver).
# Says one line per stage and keeps each stage's whole output in a log of
# build-play/ (install.log, configure.log, build.log); a stage that fails
# shows the end of its log.
#
# Before any stage it checks what would stop the game at the end: a display
# to open the window on, and a game/ folder it may write to.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/progress.sh

if [[ -z ${DISPLAY:-} ]]; then
  echo "play.sh: no display (DISPLAY is not set): the game opens a window of its own." >&2
  echo "  Start it from a terminal of a desktop session, or name the display, e.g.:" >&2
  echo "  DISPLAY=:0 ./scripts/play.sh" >&2
  exit 1
fi
# Whether folder $1 can be made and written to (by a file made and removed).
writable_folder() {
  local probe
  mkdir -p "$1" 2>/dev/null && probe=$(mktemp "$1/.play-write-XXXXXX" 2>/dev/null) && rm -f "$probe"
}
if ! writable_folder game; then
  echo "play.sh: cannot write to game/ in $PWD: the game's program, its saves and" >&2
  echo "  the high-score table live there. Make the folder yours (as root:" >&2
  echo "  chown -R \"$(id -un)\" game) or run play.sh from a copy you may write to." >&2
  exit 1
fi

step "play.sh: installing packages" build-play/install.log ./scripts/install-deps.sh game || exit
step "play.sh: configuring" build-play/configure.log \
  cmake -S . -B build-play -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF || exit
step "play.sh: building" build-play/build.log \
  cmake --build build-play -j"$(nproc)" --target tamberlow tq_sound_check || exit
echo "play.sh: starting game/tamberlow"
mkdir -p game
# Put in place by a rename, so that a game still running keeps its program.
if ! err=$({ cp build-play/tamberlow game/.tamberlow.new && mv -f game/.tamberlow.new game/tamberlow; } 2>&1); then
  rm -f game/.tamberlow.new 2>/dev/null || true
  echo "play.sh: cannot put the program in game/: $err" >&2
  echo "  game/ must be a folder you may write to, on a disk with room for the program." >&2
  exit 1
fi

# The program ends at once without a sound device (exit code 111) or a
# context on it (222); its check, with the sound libraries' complaints
# thrown away, decides whether it plays through the null driver instead.
sound=0
build-play/tq_sound_check >/dev/null 2>&1 || sound=$?
case $sound in
  0) ;;
  111) echo "no sound device: playing without sound" >&2 ;;
  *) echo "the sound device cannot play (exit code $sound): playing without sound" >&2 ;;
esac
((sound == 0)) || export ALSOFT_DRIVERS=null
exec game/tamberlow
