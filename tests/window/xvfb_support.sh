# Shared by the scripts that drive the real program under Xvfb and end it
# from outside (outside_end.sh, random_kills.sh). Source it after setting
# `probe` (window_probe) and `work` (a scratch folder of the script's own).
# It keeps the Xvfb in `xvfb_pid`, the program in `app_pid` and its window in
# `window`, and ends both on exit.

xvfb_pid=
app_pid=
window=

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
# client leaves refuses the next program for a moment.
start_display() {
  local n tries
  for tries in 1 2 3 4 5; do
    n=$((200 + RANDOM % 700))
    [[ -e /tmp/.X$n-lock ]] && continue
    Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp -noreset 2>"$work/xvfb.log" &
    xvfb_pid=$!
    export DISPLAY=":$n"
    for _ in $(seq 300); do
      kill -0 "$xvfb_pid" 2>/dev/null || break
      xdpyinfo >/dev/null 2>&1 && return 0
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
  ALSOFT_DRIVERS=null "$1" >/dev/null 2>"$work/err.txt" &
  app_pid=$!
  window=
  for _ in $(seq 1000); do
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

# wait_row R TEXT / wait_match REGEX: up to 15 s for the page to show it.
wait_row() {
  local until=$((SECONDS + 15))
  while ((SECONDS < until)); do
    "$probe" read "$window" >"$work/page.txt" 2>/dev/null && [[ $(row "$1") == "$2" ]] && return 0
    sleep 0.01
  done
  return 1
}
wait_match() {
  local until=$((SECONDS + 15))
  while ((SECONDS < until)); do
    "$probe" read "$window" >"$work/page.txt" 2>/dev/null && grep '^T|' "$work/page.txt" | grep -q "$1" && return 0
    sleep 0.01
  done
  return 1
}

# The staged files and commit records in folder $1.
leftovers() { (cd "$1" && ls -A | grep '^\.tq-'); }
