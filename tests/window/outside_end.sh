#!/usr/bin/env bash
# Ends from outside the real program, under Xvfb:
#   outside_end.sh PROBE PROGRAM [COUNT]
# At the title screen's name prompt, at the main screen, and at the
# high-score table's "enter your name" (a write-back under way):
# - the X server is killed COUNT times (default 2): the program ends, with
#   exit code 1 and one line of its own on stderr;
# - SIGTERM, SIGINT and SIGHUP end it with exit code 128 + the signal's
#   number.
# Every time, no journal is left in the program's
# folder and the high-score files are as they were. How long each end took
# is measured and the longest printed (the figure the README reports); the
# check itself gives up only after a minute, which no machine
# needs: a program that has not ended by then hangs. While it runs it tells
# every few seconds how many ends were checked (a line rewritten in place on
# a terminal).
# Exit 0: passed, 77: skipped, anything else: failed.
set -uo pipefail

probe=$1
program=$2
count=${3:-2}

for tool in Xvfb xdotool xdpyinfo; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

work=$(mktemp -d /tmp/tq-outside-XXXXXX)
source "$(dirname "$0")/xvfb_support.sh"
source "$(dirname "$0")/../../scripts/progress.sh"

fail() {
  progress_clear
  echo "FAIL ($trial): $*"
  [[ -f $work/err.txt ]] && { echo "--- stderr of the program:"; cat "$work/err.txt"; }
  exit 1
}

# A score table whose every score is -1, so that the score 0 of a new
# character enters it and the visit asks for a name.
write_table() {
  printf '\r\n%.0s' 1 2 3 4 5 6 7 8 >"$app_dir/high score data save a.dat"
  {
    printf '\0\0\0'
    for _ in 1 2 3 4 5 6 7 8; do printf '\0\0\200\277'; done
  } >"$app_dir/high score data save b.dat"
  (cd "$app_dir" && sha1sum high\ score* >"$work/table.sha1")
}

# start_at STATE: a fresh display and folder, the program brought to STATE.
start_at() {
  start_display || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
  app_dir=$(mktemp -d "$work/app-XXXXXX")
  cp "$program" "$app_dir/"
  write_table
  start_program "$app_dir/$(basename "$program")" || fail "no window appeared on $DISPLAY (server: $(kill -0 "$xvfb_pid" 2>/dev/null && echo running || echo gone); $(ls -la /tmp/.X11-unix/ | tr '\n' ' '); $(cat "$work/xvfb.log"))"
  wait_row 3 "enter a save player name?" || fail "no title screen"
  [[ $1 == title ]] && return
  xdotool type --delay 30 "Bob"
  xdotool key Return
  wait_row 19 "0 - end game and go to scoreboard" || fail "no main screen"
  [[ $1 == main ]] && return
  xdotool key 0
  wait_row 2 "enter your name?" || fail "no name prompt"
}

# now_ms: the wall clock in milliseconds.
now_ms() { local t=${EPOCHREALTIME/./}; echo $((t / 1000)); }

# expect_end CODE WHAT SINCE_MS: the program ends with exit code CODE,
# leaving nothing of ours behind; how long it took from SINCE_MS counts
# towards the longest end after WHAT (display or signal).
declare -A longest=([display]=0 [signal]=0)
expect_end() {
  local until=$((SECONDS + patience))
  while kill -0 "$app_pid" 2>/dev/null; do
    ((SECONDS < until)) || fail "still running after $patience s"
    sleep 0.01
  done
  local took=$(($(now_ms) - $3))
  ((took > longest[$2])) && longest[$2]=$took
  wait "$app_pid"
  local code=$?
  app_pid=
  [[ $code == "$1" ]] || fail "exit code $code, expected $1"
  local left
  left=$(leftovers "$app_dir")
  [[ -z $left ]] || fail "left in the folder: $left"
  (cd "$app_dir" && sha1sum --quiet -c "$work/table.sha1") || fail "the high-score files changed"
}
# A trial passed: the count so far, every few seconds.
checked=0
trial_passed() {
  checked=$((checked + 1))
  progress "outside_end.sh: $checked of $((3 * count + 3 * 3)) ends as expected so far; longest ${longest[display]} ms (display killed), ${longest[signal]} ms (signal)"
}

for state in title main prompt; do
  for i in $(seq "$count"); do
    trial="display killed at $state, $i"
    start_at "$state"
    since=$(now_ms)
    kill_display
    expect_end 1 display "$since"
    [[ $(grep -c '^tamberlow: ' "$work/err.txt") == 1 ]] || fail "not one line of its own on stderr"
    trial_passed
  done
  for sig in TERM INT HUP; do
    trial="SIG$sig at $state"
    start_at "$state"
    since=$(now_ms)
    kill -s "$sig" "$app_pid"
    expect_end $((128 + $(kill -l "$sig"))) signal "$since"
    kill "$xvfb_pid"
    wait "$xvfb_pid" 2>/dev/null
    xvfb_pid=
    trial_passed
  done
done
progress_clear
echo "the program ended at most ${longest[display]} ms after its display was killed, at most ${longest[signal]} ms after a signal"
echo "PASS: $((3 * count)) displays killed, $((3 * 3)) signals"
exit 0
