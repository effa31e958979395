#!/usr/bin/env bash
# Measures the game's window in a virtual X display (Xvfb) beside two
# references on the same display: the floor (bench/floor.cpp, the least a
# FreeGLUT program in the game's display mode does to show a page and redraw
# a text row per key) and xterm running `cat`. For each of the three:
# - the time from start to the first frame, median of FRAMES starts
#   (default 15), the three programs started in turn;
# - key-to-screen latency over 40 keys (typed at the game's name prompt, ten
#   at a time to each program in turn), median and 95th percentile;
# - processor time used while waiting for a key over IDLE_SECONDS (default
#   30), and resident memory after the first 10 of them;
# - for the game alone (the others have no pause): how soon Shift, Ctrl or
#   Caps Lock ends a 3-second pause (the main screen's "enter a spell type
#   first!"), from the key to the screen, median and worst of PAUSES
#   (default 12). The window tests check only that such a key ends the
#   pause early; how fast is measured here.
# Prints them side by side, with the game's ratio to the floor.
#
#   bench/window_bench.sh [BUILD_DIR]   (default: build)
#
# Installs what it needs (scripts/install-deps.sh), then builds tamberlow,
# bench_floor and window_probe in BUILD_DIR, configured with testing on as
# scripts/test.sh does, one line for each stage (their output in
# BUILD_DIR/bench-install.log, bench-configure.log and bench-build.log).
# While it measures it says what and how far (on a terminal in one line
# rewritten in place, otherwise every few seconds), then prints the seconds
# it took and the table.
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
frame_runs=${FRAMES:-15}
idle_seconds=${IDLE_SECONDS:-30}
pauses=${PAUSES:-12}
(( idle_seconds >= 10 )) || idle_seconds=10
keys=40

source scripts/progress.sh
step "bench: installing packages" "$build/bench-install.log" ./scripts/install-deps.sh || exit 2
step "bench: configuring $build/" "$build/bench-configure.log" cmake -S . -B "$build" -DBUILD_TESTING=ON || exit 2
step "bench: building tamberlow, bench_floor, window_probe" "$build/bench-build.log" \
  cmake --build "$build" -j"$(nproc)" --target tamberlow bench_floor window_probe || exit 2
probe=$build/window_probe

work=$(mktemp -d /tmp/tq-bench-XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; wait "$p" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.05; done
export DISPLAY=":$(head -n1 "$work/display")"
export ALSOFT_DRIVERS=null
mkdir "$work/game"
cp "$build/tamberlow" "$work/game/"  # its files (none at the name prompt) stay in $work

# The three programs: label, window name, command.
labels=(game floor xterm)
names=(Untitled floor xterm)
commands=("$work/game/tamberlow" "$build/bench_floor" "xterm -T xterm -geometry 80x25 -e cat")

# Processor time (ms) that process PID has used, all its threads together.
cpu_ms() {
  local total=0 t
  for t in /proc/"$1"/task/*/schedstat; do total=$((total + $(cut -d' ' -f1 "$t"))); done
  echo $((total / 1000000))
}

# The median and the 95th percentile of the numbers on stdin.
median() { sort -n | awk '{v[NR]=$1} END {if (NR) printf "%.1f", v[int((NR+1)/2)]}'; }
p95() { sort -n | awk '{v[NR]=$1} END {p=int(NR*0.95); if (p<NR*0.95) p++; if (NR) printf "%.1f", v[p]}'; }

declare -A result
# start I: starts program I and waits for its first frame; prints the
# milliseconds from the start and leaves the process id in $pid.
start() {
  local t0
  t0=$(date +%s%N)
  ${commands[$1]} >/dev/null 2>&1 &
  pid=$!
  "$probe" first-frame "${names[$1]}" "$t0"
}

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) processors"
began=$SECONDS
# The measurement under way, with the seconds so far (about 90 in all with
# the defaults).
measuring() { progress "bench: $* ($((SECONDS - began)) s so far)"; }
# First frames, the programs in turn so that a change of load meets all three.
for ((run = 0; run < frame_runs; ++run)); do
  measuring "first frames, round $((run + 1)) of $frame_runs"
  for i in 0 1 2; do
    start "$i" >>"$work/frames-$i"
    kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
    sleep 0.3
  done
done
# Then all three run together: the keys go to each in turn, ten at a time,
# and afterwards all three wait.
running=()
for i in 0 1 2; do
  start "$i" >/dev/null
  pids+=("$pid")
  running+=("$pid")
done
sleep 1
for ((sent = 0; sent < keys; sent += 10)); do
  measuring "key to screen, $sent of $keys keys each"
  for i in 0 1 2; do
    # The probe puts every window at 0,0: the one typed at goes on top.
    xdotool search --onlyvisible --name "^${names[$i]}\$" windowraise
    sleep 0.3
    "$probe" latency "${names[$i]}" 10 >>"$work/keys-$i"
  done
done
sleep 2
declare -A before
for i in 0 1 2; do before[$i]=$(cpu_ms "${running[$i]}"); done
# idle_for SECONDS: waits, saying so every second.
idle_for() {
  local s
  for ((s = 0; s < $1; ++s)); do
    measuring "waiting for a key, $((idle_done + s)) of $idle_seconds s"
    sleep 1
  done
  idle_done=$((idle_done + $1))
}
idle_done=0
idle_for 10
for i in 0 1 2; do result[rss,$i]=$(awk '/^VmRSS/ {print $2}' /proc/"${running[$i]}"/status); done
idle_for $((idle_seconds - 10))
for i in 0 1 2; do result[cpu,$i]=$(($(cpu_ms "${running[$i]}") - before[$i])); done

# The game's pauses, after the idle figures: the name typed so far starts a
# character, and key "2" on the main screen (no spell type chosen yet)
# shows a message and pauses 3 s; a modifier key ends the pause.
# game_row R TEXT: waits (at most a minute) until the game's row R reads TEXT.
game_row() {
  local until=$((SECONDS + 60))
  while ((SECONDS < until)); do
    "$probe" read "$game_window" 2>/dev/null | grep '^T|' | sed -n "${1}p" | sed 's/^T|//; s/ *$//' | grep -qxF "$2" && return 0
    sleep 0.05
  done
  return 1
}
game_window=$(xdotool search --onlyvisible --name '^Untitled$' | head -n1)
xdotool windowraise "$game_window"
xdotool windowfocus "$game_window"
xdotool key Return
modifiers=(Shift_L Control_L Caps_Lock)
if game_row 19 "0 - end game and go to scoreboard"; then
  for ((p = 0; p < pauses; ++p)); do
    measuring "a modifier key ending a pause, $p of $pauses"
    xdotool key 2
    game_row 20 "enter a spell type first!" || break
    "$probe" latency Untitled 1 "${modifiers[p % 3]}" >>"$work/pause-0"
    game_row 20 "" || break
  done
fi

progress_clear
echo "bench: measured in $((SECONDS - began)) s"
for i in 0 1 2; do
  result[frame,$i]=$(median <"$work/frames-$i")
  result[median,$i]=$(grep -v '^-' "$work/keys-$i" | median)
  result[p95,$i]=$(grep -v '^-' "$work/keys-$i" | p95)
  result[pause,$i]=-
  result[pause_max,$i]=-
  lost=$(grep -c '^-' "$work/keys-$i")
  ((lost)) && echo "${labels[$i]}: $lost of $keys keys never reached the screen"
done
if [[ -s $work/pause-0 ]]; then
  result[pause,0]=$(grep -v '^-' "$work/pause-0" | median)
  result[pause_max,0]=$(grep -v '^-' "$work/pause-0" | sort -n | tail -n1)
  ended=$(grep -vc '^-' "$work/pause-0")
  ((ended < pauses)) && echo "game: $((pauses - ended)) of $pauses pauses were not ended by their key within 2 s"
else
  echo "game: the pauses could not be measured"
fi

ratio() { awk -v g="$1" -v f="$2" 'BEGIN {if (f > 0) printf "%.2f", g / f; else print (g > 0 ? "-" : "1.00")}'; }
row() {
  local what=$1 key=$2 unit=$3
  printf '%-36s %12s %12s %12s %8s\n' "$what" "${result[$key,0]} $unit" "${result[$key,1]} $unit" \
    "${result[$key,2]} $unit" "$(ratio "${result[$key,0]}" "${result[$key,1]}")"
}
printf '%-36s %12s %12s %12s %8s\n' "" game floor xterm game/floor
row "start to first frame, median of $frame_runs" frame ms
row "key to screen, median ($keys keys)" median ms
row "key to screen, 95th percentile" p95 ms
row "processor while waiting, ${idle_seconds} s" cpu ms
row "resident memory after 10 s waiting" rss kB
printf '%-36s %12s %12s %12s %8s\n' "modifier key ends a pause, median" "${result[pause,0]} ms" - - -
printf '%-36s %12s %12s %12s %8s\n' "modifier key ends a pause, worst" "${result[pause_max,0]} ms" - - -
