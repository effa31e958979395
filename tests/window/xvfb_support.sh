#!/usr/bin/env bash
# Shared by the scripts that drive the real program under Xvfb and end it
# from outside (outside_end.sh, random_kills.sh). Source it after setting
# `probe` (window_probe) and `work` (a scratch folder of the script's own).
# It keeps the Xvfb in `xvfb_pid`, the program in `app_pid` and its window in
# `window`, and ends both on exit. The page is read through the driver of
# drive_support.sh, which follows every page the window shows.

source "$(dirname "${BASH_SOURCE[0]}")/drive_support.sh"

xs_cleanup() {
  stop_driver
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
        start_driver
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
  stop_driver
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
  drv_may window "$app_pid" $((patience * 1000)) || return 1
  window=$answer
}

# Row R of the page last looked at, without trailing blanks.
row() { echo "${R[$1]:-}"; }

# wait_row R TEXT / wait_match PATTERN (a basic regular expression on the
# rows as "T|" and the row): until a page shows it (at most $patience
# seconds), page by page in the order they came.
wait_row() { wait_for row_is "$1" "$2"; }
rows_match() { grep '^T|' "$work/page.txt" | grep -q "$1"; }
wait_match() { wait_for rows_match "$1"; }

# The journals (and what an earlier version left) in folder $1.
leftovers() { (cd "$1" && ls -A | grep '^\.tq-'); }
