#!/usr/bin/env bash
# Shared by the window tests that play through the driver (run_window_test.sh,
# full_run.sh). Source it after setting `probe` (window_probe), `work` (a
# scratch folder of the script's own) and `check` (what to name in a failure).
#
# One driver process (`window_probe drive`) types at the window and reads it
# back for the whole test; it follows every picture the window shows, so the
# waits below see each page in the order it came, also one that went by
# while the script was busy. A page is acted on only once it was seen.

# How long a wait for the display, a window, the page or the program's end
# gives up after: a limit that only catches a hang, far above what a machine
# ten times slower than a busy one needs (a program took more than a minute
# to show its window at load average 130 on 8 cores). Waits end as soon as
# what they wait for shows.
patience=180
xvfb_pid=
app_pid=
DRV_PID=
cleanup() {
  stop_driver
  [[ -n $app_pid ]] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL (${check:-window test}${step:+, at $step}${started:+, after $((SECONDS - started)) s}): $*"
  if [[ -f $work/page.txt ]]; then
    echo "--- the page last looked at:"
    grep '^T|' "$work/page.txt" | sed 's/^T|//; s/ *$//' | cat -n
  fi
  [[ -f $work/err.txt ]] && { echo "--- stderr of the program:"; cat "$work/err.txt"; }
  [[ -s $work/driver.txt ]] && { echo "--- stderr of the driver:"; cat "$work/driver.txt"; }
  exit 1
}

# start_display [SCREEN]: a virtual display of its own (Xvfb chooses a free
# number and tells it), and the driver on it.
start_display() {
  local tries
  for tries in 1 2 3 4 5; do
    : >"$work/display"
    Xvfb -displayfd 3 -screen 0 "${1:-1024x768x24}" -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
    xvfb_pid=$!
    local until=$((SECONDS + patience))
    while ((SECONDS < until)) && [[ ! -s $work/display ]] && kill -0 "$xvfb_pid" 2>/dev/null; do sleep 0.02; done
    [[ -s $work/display ]] && break
    # A number that another server took as this one chose it: another try.
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
    xvfb_pid=
  done
  [[ -s $work/display ]] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
  export DISPLAY=":$(head -n1 "$work/display")"
  export ALSOFT_DRIVERS=null
  unset XAUTHORITY
  start_driver
}

# The driver on the display in $DISPLAY, and its end.
start_driver() {
  stop_driver
  coproc DRV { exec "$probe" drive "$work/page.txt" 2>>"$work/driver.txt"; }
}
stop_driver() {
  [[ -n ${DRV_PID:-} ]] || return 0
  kill "$DRV_PID" 2>/dev/null
  wait "$DRV_PID" 2>/dev/null
  DRV_PID=
}

# drv COMMAND...: one command to the driver, whose answer must be "ok": a
# window gone or a wait that timed out fails the test, naming the command.
# The word after "ok" of its answer is in $answer; a page it answers with is
# in $work/page.txt and loaded (load_page).
# drv_may COMMAND...: the same, but returns 1 for "timeout" or "gone" (the
# word in $answer), for the caller to decide.
drv_may() {
  [[ -n ${DRV[1]:-} ]] || fail "the driver is gone: $(cat "$work/driver.txt")"
  printf '%s\n' "$*" >&"${DRV[1]}"
  local l
  IFS= read -r -t $((patience + 30)) l <&"${DRV[0]}" || fail "no answer from the driver to \"$*\""
  case $l in
    ok*) answer=${l#ok}; answer=${answer# } ;;
    timeout|gone) answer=$l; return 1 ;;
    *) fail "driver: $l (to \"$*\")" ;;
  esac
  case $1 in page|look|next|placed) load_page ;; esac
  return 0
}
drv() {
  drv_may "$@" && return 0
  case $answer in
    gone) fail "the window is gone (asked: \"$*\")" ;;
    *) fail "no answer in time (asked: \"$*\")" ;;
  esac
}

# The page in $work/page.txt into the arrays T, F and B (rows 1-25 as
# elements 1-25: text, foreground, background), R (the rows without
# trailing blanks) and PAGE (those rows joined by line ends).
load_page() {
  local lines l t
  mapfile -t lines <"$work/page.txt"
  T=("") F=("") B=("") R=("") PAGE=
  for l in "${lines[@]}"; do
    case $l in
      T\|*)
        t=${l:2}
        T+=("$t")
        t=${t%"${t##*[! ]}"}
        R+=("$t")
        PAGE+=${PAGE:+$'\n'}$t
        ;;
      F\|*) F+=("${l:2}") ;;
      B\|*) B+=("${l:2}") ;;
    esac
  done
}

# start EXE [ARGS...]: copies the program into a fresh folder ($app_dir) and
# starts it there from another working folder; waits for its window, which
# the driver then follows. Returns 1 when the program ended first.
start() {
  local exe=$1; shift
  app_dir=$(mktemp -d "$work/app-XXXXXX")
  mkdir -p "$work/cwd"
  cp "$exe" "$app_dir/"
  app_exe="$app_dir/$(basename "$exe")"
  # The program under test runs with TQ_PROGRAM_PRELOAD as its LD_PRELOAD
  # when that is set (the sanitizer build sets it: window_tests.cmake); the
  # tools around it run without.
  (cd "$work/cwd" && LD_PRELOAD=${TQ_PROGRAM_PRELOAD:-${LD_PRELOAD:-}} exec "$app_exe" "$@" >"$work/out.txt" 2>"$work/err.txt") &
  app_pid=$!
  window=
  drv_may window "$app_pid" $((patience * 1000)) && { window=$answer; return 0; }
  [[ $answer == gone ]] && return 1
  fail "no window appeared"
}

# Row R of the page last looked at, without trailing blanks (also ${R[R]}),
# and that page's rows 1-25 (also $PAGE).
text() { echo "${R[$1]:-}"; }
page() { echo "$PAGE"; }

# wait_for TEST [ARGS...]: from the page the test stands at, page by page
# in the order they came, until one passes `TEST ARGS...` (a command on the
# arrays); that page stays the one looked at. Returns 1 when none did
# within $patience seconds, or the window went away.
wait_for() {
  local until=$((SECONDS + patience))
  drv_may look || return 1
  until "$@"; do
    local left=$((until - SECONDS))
    ((left > 0)) || return 1
    drv_may next $((left * 1000)) || return 1
  done
}

# next_page_is WHAT TARGET [ON_THE_WAY]: the pages after the one the test
# stands at, in the order they came, lead straight to one that passes
# `TARGET` (a command on the arrays, as for wait_for): every page before it
# passes ON_THE_WAY (by default none may come between), e.g. the target
# screen still being drawn. That page stays the one looked at. WHAT names
# the key or click that had to lead there.
next_page_is() {
  local what=$1 target=$2 way=${3:-false}
  local until=$((SECONDS + patience))
  while :; do
    local left=$((until - SECONDS))
    ((left > 0)) || fail "after $what: no page passing $target within $patience s"
    drv_may next $((left * 1000)) ||
      fail "after $what: the window is $answer before a page passing $target"
    $target && return 0
    $way || fail "after $what: a page came before the one passing $target"
  done
}

# ends_with_no_page WHAT [ON_THE_WAY]: after WHAT the window goes away with
# no page after the one the test stands at (but pages that pass ON_THE_WAY).
ends_with_no_page() {
  local what=$1 way=${2:-false}
  local until=$((SECONDS + patience))
  while :; do
    local left=$((until - SECONDS))
    ((left > 0)) || fail "after $what: the window stayed for $patience s"
    drv_may next $((left * 1000)) || { [[ $answer == gone ]] && return 0; continue; }
    $way || fail "after $what: a page came before the window went away"
  done
}
row_is() { [[ ${R[$1]} == "$2" ]]; }
# is_prefix_of PAGE: the page looked at is PAGE (rows joined by line ends,
# as $PAGE) on its way: its rows read as PAGE's down to some row, and every
# row below is blank (a screen is drawn from a cleared page, a line at a
# time).
is_prefix_of() {
  local -a want
  mapfile -t want <<<"$1"
  local r blank=
  for ((r = 1; r <= 25; r++)); do
    if [[ -n $blank ]]; then
      [[ -z ${R[$r]} ]] || return 1
    elif [[ ${R[$r]} != "${want[r - 1]:-}" ]]; then
      [[ -z ${R[$r]} ]] || return 1
      blank=yes
    fi
  done
}
row_has_text() { [[ -n ${R[$1]} ]]; }
some_row_matches() { grep '^T|' "$work/page.txt" | grep -Eq "$1"; }

# wait_row R TEXT: until row R reads exactly TEXT.
wait_row() { wait_for row_is "$1" "$2" || fail "row $1 is \"${R[$1]}\", expected \"$2\""; }
# wait_match REGEX: until some row matches the extended regex.
wait_match() { wait_for some_row_matches "$1" || fail "no row matches /$1/"; }
# wait_text R: until row R holds some text.
wait_text() { wait_for row_has_text "$1" || fail "row $1 stayed blank"; }

keys() { drv key "$@"; }
type_text() { drv type "$1"; }
close_window() { drv close; }
# Caps Lock off, so that letters type as themselves.
caps_off() {
  drv caps
  [[ $answer == off ]] || keys Caps_Lock
}

# expect_exit CODE: the program ends with exit code CODE.
expect_exit() {
  local until=$((SECONDS + patience))
  while ((SECONDS < until)); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.02
  done
  if kill -0 "$app_pid" 2>/dev/null; then
    # Where it hangs, for whoever reads the failure.
    command -v gdb >/dev/null &&
      timeout 60 gdb -p "$app_pid" -batch -ex "thread apply all bt" 2>&1 | grep -E '^(Thread|#)' >"$work/stacks.txt"
    [[ -s $work/stacks.txt ]] && { echo "--- the program's threads:"; cat "$work/stacks.txt"; }
    fail "the program did not end"
  fi
  wait "$app_pid"
  local code=$?
  app_pid=
  [[ $code == "$1" ]] || fail "exit code $code, expected $1"
}
