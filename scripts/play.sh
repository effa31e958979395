#!/usr/bin/env bash
# Installs what the game needs, builds it in build-play/ (the test builds
# build/ and build-asan/ are left alone), puts the program in game/ and
# starts it there. The program keeps the saves and the high-score table in
# its own folder, so they stay in game/ through any rebuild. Without a sound
# device the game plays without sound (OpenAL Soft's null driver).
# Says one line per stage and keeps each stage's whole output in a log of
# build-play/ (install.log, configure.log, build.log); a stage that fails
# shows the end of its log.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/progress.sh
step "play.sh: installing packages" build-play/install.log ./scripts/install-deps.sh game || exit
step "play.sh: configuring" build-play/configure.log \
  cmake -S . -B build-play -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF || exit
step "play.sh: building" build-play/build.log \
  cmake --build build-play -j"$(nproc)" --target tamberlow tq_sound_check || exit
echo "play.sh: starting game/tamberlow"
mkdir -p game
# Put in place by a rename, so that a game still running keeps its program.
cp build-play/tamberlow game/.tamberlow.new
mv -f game/.tamberlow.new game/tamberlow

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
