#!/usr/bin/env bash
# Shared by the scripts that drive the real program under Xvfb and end it
# from outside (outside_end.sh, random_kills.sh). Source it after setting
# `probe` (window_probe) and `work` (a scratch folder of the script's own).
# It keeps the Xvfb in `xvfb_pid`, the program in `app_pid` and its window in
# `window`, and ends both on exit.

xvfb_pid=
app_pid=
window=
# How long a wait for the display, the window or the page gives up after: a
# limit that only catches a hang, far above what the slowest machine needs.
patience=60

xs_cleanup() {
  [[ -n $app_pid ]] && kill -9 "$app_pid" 2>/dev/null
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap xs_cleanup EXIT

# A display of its own, at a number far above those that other servers
# choose (they count up from 0): servers killed outright here leave their
# lock and socket behind, and a server started by another test must never
# take such a number half-way. -noreset: a server that resets when its last
# client leaves refuses the next program for a moment. The server itself
# tells when it is ready (-displayfd), so a number taken by a server of
# another test or checkout (this one's start fails and it ends) is never
# mistaken for ours: another number is tried.
start_display() {
  local n tries until
  for tries in $(seq 20); do
    n=$((200 + RANDOM % 700))
    [[ -e /tmp/.X$n-lock ]] && continue
    : >"$work/display"
    Xvfb ":$n" -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
    xvfb_pid=$!
    until=$((SECONDS + patience))
    while ((SECONDS < until)) && kill -0 "$xvfb_pid" 2>/dev/null; do
      if [[ -s $work/display ]]; then
        export DISPLAY=":$n"
        return 0
      fi
      sleep 0.02
    done
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
    xvfb_pid=
  done
  return 1
}

# Kills the X server outright, then removes the lock and socket it could
# not remove itself.
kill_display() {
  local n=${DISPLAY#:} pid=$xvfb_pid
  kill -9 "$pid"
  wait "$pid" 2>/dev/null
  xvfb_pid=
  [[ -f /tmp/.X$n-lock && $(tr -d ' \n' <"/tmp/.X$n-lock") == "$pid" ]] && rm -f "/tmp/.X$n-lock" "/tmp/.X11-unix/X$n"
  return 0
}

# start_program EXE: starts it (without sound) and waits for its window,
# brought to the top-left corner. Its stderr goes to $work/err.txt.
start_program() {
  ALSOFT_DRIVERS=null LD_PRELOAD=${TQ_PROGRAM_PRELOAD:-${LD_PRELOAD:-}} "$1" >/dev/null 2>"$work/err.txt" &
  app_pid=$!
  window=
  local until=$((SECONDS + patience))
  while ((SECONDS < until)); do
    window=$(xdotool search --onlyvisible --name '^Untitled$' 2>/dev/null | head -n1)
    [[ -n $window ]] && break
    kill -0 "$app_pid" 2>/dev/null || return 1
    sleep 0.01
  done
  [[ -n $window ]] || return 1
  # Without a window manager the window sits at -1,-1.
  xdotool windowmove "$window" 0 0
  xdotool windowfocus "$window"
}

# Row R of the last reading of the window, without trailing blanks.
row() { grep "^T|" "$work/page.txt" | sed -n "${1}p" | sed 's/^T|//; s/ *$//'; }

# wait_row R TEXT / wait_match REGEX: until the page shows it (at most
# $patience seconds).
wait_row() {
  local until=$((SECONDS + patience))
  while ((SECONDS < until)); do
    "$probe" read "$window" >"$work/page.txt" 2>/dev/null && [[ $(row "$1") == "$2" ]] && return 0
    sleep 0.01
  done
  return 1
}
wait_match() {
  local until=$((SECONDS + patience))
  while ((SECONDS < until)); do
    "$probe" read "$window" >"$work/page.txt" 2>/dev/null && grep '^T|' "$work/page.txt" | grep -q "$1" && return 0
    sleep 0.01
  done
  return 1
}

# The staged files and commit records in folder $1.
leftovers() { (cd "$1" && ls -A | grep '^\.tq-'); }
