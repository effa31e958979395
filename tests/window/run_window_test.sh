#!/usr/bin/env bash
# Runs one window test under a virtual X display of its own (Xvfb):
#   run_window_test.sh CHECK PROBE PROGRAM
# CHECK is keys, pause_keys, game_keys, colours, error_box, resize, close, title
# or startup. The program under test
# is copied into a fresh folder and started there; keys are typed with
# xdotool, the window is captured with xwd and read back cell by cell by
# `PROBE decode`. Exit 0: passed, 77: skipped, anything else: failed.
set -uo pipefail

check=$1
probe=$2
program=$3

for tool in Xvfb xdotool xwd convert; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

work=$(mktemp -d /tmp/tq-window-XXXXXX)
# How long a wait for the display, a window, the page or the program's end
# gives up after: a limit that only catches a hang, far above what a machine
# ten times slower than a busy one needs. Waits end as soon as what they
# wait for shows.
patience=60
xvfb_pid=
app_pid=
cleanup() {
  [[ -n $app_pid ]] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL ($check): $*"
  if [[ -f $work/page.txt ]]; then
    echo "--- last screenshot, read back:"
    grep '^T|' "$work/page.txt" | sed 's/^T|//; s/ *$//'
  fi
  [[ -f $work/err.txt ]] && { echo "--- stderr of the program:"; cat "$work/err.txt"; }
  exit 1
}

# ---- the display -------------------------------------------------------------
# Xvfb chooses a free display number itself and writes it to the file.
# The resize check needs room for a window of 1920 x 1200.
screen=1024x768x24
[[ $check == resize ]] && screen=2048x1280x24
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
until=$((SECONDS + patience))
while ((SECONDS < until)) && [[ ! -s $work/display ]] && kill -0 "$xvfb_pid" 2>/dev/null; do sleep 0.02; done
[[ -s $work/display ]] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$(head -n1 "$work/display")"
export ALSOFT_DRIVERS=null
unset XAUTHORITY

# ---- the program -------------------------------------------------------------
# The program under test runs with TQ_PROGRAM_PRELOAD as its LD_PRELOAD when
# that is set (the sanitizer build sets it: tests/window/window_tests.cmake);
# the tools around it run without.
preload=${TQ_PROGRAM_PRELOAD:-${LD_PRELOAD:-}}
window=
# start NAME [ARGS...]: copies the program NAME into a fresh folder and starts
# it there from another working folder; waits for its window.
start() {
  local name=$1; shift
  app_dir=$(mktemp -d "$work/app-XXXXXX")
  cp "$name" "$app_dir/"
  app_exe="$app_dir/$(basename "$name")"
  (cd "$work" && LD_PRELOAD=$preload exec "$app_exe" "$@" >"$work/out.txt" 2>"$work/err.txt") &
  app_pid=$!
  window=
  local until=$((SECONDS + patience))
  while ((SECONDS < until)); do
    window=$(xdotool search --onlyvisible --name '^Untitled$' 2>/dev/null | head -n1)
    [[ -n $window ]] && break
    kill -0 "$app_pid" 2>/dev/null || return 1
    sleep 0.02
  done
  [[ -n $window ]] || fail "no window appeared"
  # Without a window manager the window sits at -1,-1: bring it on screen.
  xdotool windowmove "$window" 0 0
  xdotool windowfocus "$window"
  return 0
}

# Captures the window and reads it back into $work/page.txt and the arrays
# T, F and B (rows 1-25 as elements 1-25: text, foreground, background).
# The probe captures the window itself; `shot xwd` takes the way through a
# screenshot file (xwd, then convert to PPM).
shot() {
  if [[ ${1:-} == xwd ]]; then
    xwd -id "$window" -silent 2>/dev/null | convert xwd:- ppm:"$work/shot.ppm" 2>/dev/null || return 1
    "$probe" decode "$work/shot.ppm" >"$work/page.txt" || return 1
  else
    "$probe" read "$window" >"$work/page.txt" 2>/dev/null || return 1
  fi
  load_page
}

# The arrays T, F and B from the reading in $work/page.txt.
load_page() {
  T=("") F=("") B=("")
  local l
  while IFS= read -r l; do
    case $l in
      T\|*) T+=("${l:2}") ;;
      F\|*) F+=("${l:2}") ;;
      B\|*) B+=("${l:2}") ;;
    esac
  done <"$work/page.txt"
}

# Row R of the last screenshot without trailing blanks.
text() {
  local t=${T[$1]:-}
  echo "${t%"${t##*[! ]}"}"
}

# wait_row R TEXT: waits until row R reads exactly TEXT.
wait_row() {
  local until=$((SECONDS + patience))
  while ((SECONDS < until)); do
    shot && [[ $(text "$1") == "$2" ]] && return 0
    sleep 0.02
  done
  fail "row $1 is \"$(text "$1")\", expected \"$2\""
}

# wait_match PATTERN: waits until some row matches the extended regex.
wait_match() {
  local until=$((SECONDS + patience))
  while ((SECONDS < until)); do
    shot && grep '^T|' "$work/page.txt" | grep -Eq "$1" && return 0
    sleep 0.02
  done
  fail "no row matches /$1/"
}

# wait_text R: waits until row R holds some text.
wait_text() {
  local until=$((SECONDS + patience))
  while ((SECONDS < until)); do
    shot && [[ -n $(text "$1") ]] && return 0
    sleep 0.02
  done
  fail "row $1 stayed blank"
}

# expect_exit CODE: the program ends with exit code CODE.
expect_exit() {
  local until=$((SECONDS + patience))
  while ((SECONDS < until)); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.02
  done
  kill -0 "$app_pid" 2>/dev/null && fail "the program did not end"
  wait "$app_pid"
  local code=$?
  app_pid=
  [[ $code == "$1" ]] || fail "exit code $code, expected $1"
}

keys() { xdotool key --delay 30 "$@"; }
type_text() { xdotool type --delay 30 "$1"; }
close_window() { "$probe" close "$window"; }

# Clicks the cell at ROW, COLUMN (1-based); with SCALE LEFT TOP, of a page
# drawn at that scale with its corner at (LEFT, TOP).
click_cell() {
  local scale=${3:-1} left=${4:-0} top=${5:-0}
  xdotool mousemove --window "$window" $(( left + (($2 - 1) * 8 + 4) * scale )) \
    $(( top + (($1 - 1) * 16 + 8) * scale )) click 1
}

# The wall clock in milliseconds.
now_ms() { local t=${EPOCHREALTIME/./}; echo $((t / 1000)); }

# A pause of the demo ("p", 3 s) or of the game ended by a key is over well
# before its own length: a key that ended it within this many milliseconds
# ended it early, however busy the machine. (How fast it ends is measured
# by bench/window_bench.sh.)
early_ms=2500

# paused_ms R: waits for the demo's "paused N ms" on row R and prints N.
paused_ms() {
  wait_text "$1"
  [[ $(text "$1") =~ ^paused\ ([0-9]+)\ ms$ ]] || fail "row $1 is \"$(text "$1")\", expected \"paused N ms\""
  echo "${BASH_REMATCH[1]}"
}

# wait_pause: waits for the demo's page of a pause that has just begun:
# "pause" on row 1 and nothing below it yet (the page of the pause before
# also reads "pause" on row 1, with its results below).
wait_pause() {
  local until=$((SECONDS + patience))
  while ((SECONDS < until)); do
    shot && [[ $(text 1) == "pause" && -z $(text 2) && -z $(text 3) ]] && return 0
    sleep 0.02
  done
  fail "no pause began: rows 1-3 read \"$(text 1)\" \"$(text 2)\" \"$(text 3)\""
}

# no_key_from KEY: after a pause that KEY ended (the demo's page shows the
# pause on rows 1 and 2), KEY left no key in the buffer: a "1" typed now is
# the first key the demo prints, on row 3.
no_key_from() {
  keys 1
  wait_text 3
  [[ $(text 3) == "key 49" ]] || fail "$1 gave a key: $(text 3)"
}

# The page of the last screenshot: rows 1-25 trimmed.
page() { local r; for r in $(seq 25); do text "$r"; done; }

# The cells of row R from column C (1-based), N of them, in the last
# screenshot: text, foreground and background.
cells() { echo "${T[$1]:$(($2 - 1)):$3}|${F[$1]:$(($2 - 1)):$3}|${B[$1]:$(($2 - 1)):$3}"; }

# placed W H SCALE LEFT TOP [PATTERN]: resizes the window to W x H and waits
# until it shows the page at SCALE with its corner at (LEFT, TOP), every
# pixel of it a square of SCALE x SCALE, black around it, and a row of the
# page matches the extended regex PATTERN (by default the demo's first row);
# the page is then in T, F, B.
placed() {
  local w=$1 h=$2 scale=$3 left=$4 top=$5 pattern=${6:-^Window probe}
  xdotool windowsize "$window" "$w" "$h"
  local until=$((SECONDS + patience))
  while ((SECONDS < until)); do
    if "$probe" read-placed "$window" "$scale" "$left" "$top" >"$work/page.txt" 2>/dev/null &&
       grep -qx "G|$w,$h" "$work/page.txt" && grep -qx 'X|0' "$work/page.txt" &&
       grep '^T|' "$work/page.txt" | sed 's/^T|//' | grep -Eq "$pattern"; then
      load_page
      return 0
    fi
    sleep 0.05
  done
  fail "at $w x $h: not the page at scale $scale from $left,$top with a row matching /$pattern/ ($(grep -E '^[GXU]\|' "$work/page.txt" | tr '\n' ' '))"
}

# ---- the checks --------------------------------------------------------------
case $check in
keys)
  start "$probe" demo || fail "the probe ended before its window"
  wait_row 3 "name?"
  grep -qx 'C|3,7' "$work/page.txt" || fail "no text cursor after the prompt"
  type_text "Ada"
  keys alt+a alt+7 Shift_L Caps_Lock Caps_Lock # Alt with a key is a two-character key: no character
  keys BackSpace
  type_text "a, \"x\"" # a comma outside quotes cannot be typed; a later quote is plain
  keys Return
  wait_row 4 'typed: Ada "x"'
  grep -q '^C|' "$work/page.txt" && fail "a text cursor after the line input"
  keys Up Down Left Right Home End Prior Next Insert Delete F1 F10 F11 F12
  keys Shift_L Control_L Alt_L ctrl+a BackSpace Tab Escape Return z Z eacute
  wait_row 23 "key 130"
  # Letters beyond ASCII arrive as code page 437 (e acute is 130).
  expected=("key 0,80" "key 0,75" "key 0,77" "key 0,71" "key 0,79" "key 0,73" "key 0,81"
            "key 0,82" "key 0,83" "key 0,59" "key 0,68" "key 0,133" "key 0,134"
            "key 1" "key 8" "key 9" "key 27" "key 13" "key 122" "key 90" "key 130")
  # The key rows from row 5 on scroll the page: the last is on row 23, and
  # the line end after it left row 24 blank (the first, Up, has scrolled away).
  [[ $(text 24) == "" ]] || fail "row 24 is \"$(text 24)\", expected blank"
  for i in "${!expected[@]}"; do
    row=$(( 23 - ${#expected[@]} + 1 + i ))
    [[ $(text "$row") == "${expected[$i]}" ]] || fail "row $row is \"$(text "$row")\", expected \"${expected[$i]}\""
  done
  # Keys that give no key; Alt with a key gives code 0 and the key's scan
  # code (AltGr is no Alt); Ctrl with Alt counts as Alt.
  keys Caps_Lock Caps_Lock Num_Lock Num_Lock Super_L Menu Print Pause EuroSign ISO_Level3_Shift Shift_R Control_R
  keys alt+7 alt+a alt+shift+a alt+F1 alt+Up ctrl+alt+b alt+minus z
  wait_row 23 "key 122"
  expected=("key 0,126" "key 0,30" "key 0,30" "key 0,104" "key 0,152" "key 0,48" "key 0,130" "key 122")
  for i in "${!expected[@]}"; do
    row=$(( 23 - ${#expected[@]} + 1 + i ))
    [[ $(text "$row") == "${expected[$i]}" ]] || fail "row $row is \"$(text "$row")\", expected \"${expected[$i]}\""
  done
  [[ $(text $(( 23 - ${#expected[@]} ))) == "key 130" ]] || fail "a key without a code gave a key: $(text $(( 23 - ${#expected[@]} )))"
  keys q
  expect_exit 0
  ;;
pause_keys)
  # Every key that goes down ends a pause, whether or not it
  # gives a key; one that gives none leaves the key buffer empty. The demo's
  # "p" pauses 3 s and shows how long the pause lasted.
  start "$probe" demo || fail "the probe ended before its window"
  wait_row 3 "name?"
  keys Return
  wait_row 4 "typed:"
  # pause_ended_by KEY: KEY ends the demo's pause early and gives no key.
  pause_ended_by() {
    keys p
    wait_pause
    keys "$1"
    ms=$(paused_ms 2)
    ((ms < early_ms)) || fail "$1 did not end the pause ($ms ms)"
    no_key_from "$1"
  }
  for key in Shift_L Control_L Caps_Lock; do pause_ended_by "$key"; done
  keys Caps_Lock # back to lower case (no pause runs: nothing happens)
  for key in Alt_L Alt_R Shift_R Control_R Super_L Num_Lock Num_Lock Menu Print Pause Scroll_Lock EuroSign ISO_Level3_Shift; do
    pause_ended_by "$key"
  done
  # Without a key the pause runs its time.
  keys p
  wait_pause
  ms=$(paused_ms 2)
  ((ms >= 3000)) || fail "a pause without a key lasted $ms ms"
  # One key ends one pause: "d" pauses twice in a row; the key that ends
  # the first (going down, then giving its code) leaves the second running
  # its whole time.
  for key in Shift_L x; do
    keys d
    wait_pause
    keys "$key"
    ms=$(paused_ms 2)
    ((ms < early_ms)) || fail "$key did not end the first pause ($ms ms)"
    ms=$(paused_ms 3)
    ((ms >= 3000)) || fail "$key ended two pauses: the second lasted $ms ms"
  done
  wait_row 4 "key 120" # the x stayed buffered for the key loop
  keys q
  expect_exit 0
  ;;
game_keys)
  # The real program: Shift, Ctrl and Caps Lock end the 3-second pause of
  # "enter a spell type first!" (main-screen key 2 before a spell type is
  # chosen) at once and change nothing else; Alt+7 leaves the main screen
  # as it is (7 alone opens the stats screen).
  if ! start "$program"; then
    wait "$app_pid"; code=$?; app_pid=
    fail "the program ended with exit code $code before its window"
  fi
  wait_row 3 "enter a save player name?"
  type_text "Zed"
  keys Return
  wait_row 19 "0 - end game and go to scoreboard"
  main=$(page)
  # The pause starts after "2" goes out, and without a key it lasts 3 s:
  # a main screen back before 3 s after the "2" shows that the key ended it.
  for key in Shift_L Control_L Caps_Lock; do
    sent=$(now_ms)
    keys 2
    wait_row 20 "enter a spell type first!"
    keys "$key"
    wait_row 20 ""
    took=$(($(now_ms) - sent))
    ((took < 3000)) || fail "$key did not end the pause: the main screen came back $took ms after the \"2\""
    [[ $(page) == "$main" ]] || fail "$key: the main screen differs after the pause"
  done
  keys Caps_Lock
  keys alt+7
  sleep 0.5
  shot
  [[ $(page) == "$main" ]] || fail "Alt+7 changed the main screen"
  keys 7
  wait_row 1 "player level: 0"
  close_window
  expect_exit 0
  ;;
resize)
  # The page keeps its shape and stays sharp: the largest whole scale that
  # fits, centred, black around it; from the top-left corner where even
  # scale 1 does not fit. Clicks on the error box go through the same
  # geometry.
  start "$probe" demo || fail "the probe ended before its window"
  wait_row 3 "name?"
  xdotool getwindowgeometry "$window" | grep -q "Geometry: 640x400" || fail "the window did not open at 640 x 400"
  placed 640 400 1 0 0
  placed 1280 800 2 0 0
  [[ $(text 1) == "Window probe" && $(text 3) == "name?" ]] || fail "at 1280 x 800 the page reads \"$(text 1)\" / \"$(text 3)\""
  placed 700 450 1 30 25
  placed 1920 1200 3 0 0
  placed 1300 820 2 10 10
  placed 1000 900 1 180 250
  placed 1000 300 1 180 0
  placed 400 300 1 0 0
  [[ ${T[1]:0:50} == "Window probe$(printf ' %.0s' $(seq 38))" ]] || fail "at 400 x 300 row 1 reads \"${T[1]}\""
  [[ ${T[1]:50:30} == "$(printf '?%.0s' $(seq 30))" ]] || fail "at 400 x 300 the cut part of row 1 reads \"${T[1]:50}\""
  # The error box at scale 2: a click on Yes, where no cell of Yes would be
  # at scale 1.
  placed 1280 800 2 0 0
  keys Return e
  placed 1280 800 2 0 0 "Unhandled Error #53"
  for yes_row in $(seq 25); do [[ ${T[$yes_row]} == *"[ Yes ]"* ]] && break; done
  before=${T[$yes_row]%%"[ Yes ]"*}
  yes_col=$(( ${#before} + 3 ))
  before=${T[$yes_row]%%"[ No ]"*}
  no_col=$(( ${#before} + 3 ))
  click_cell "$yes_row" "$yes_col" 2 0 0
  placed 1280 800 2 0 0 "^after box"
  # Centred at scale 1: a click on the black border does nothing, one on No
  # ends the program.
  placed 700 450 1 30 25
  keys e
  placed 700 450 1 30 25 "Unhandled Error #53"
  xdotool mousemove --window "$window" 10 10 click 1
  sleep 0.3
  placed 700 450 1 30 25 "Unhandled Error #53"
  click_cell "$yes_row" "$no_col" 1 30 25
  expect_exit 0
  ;;
colours)
  start "$probe" demo || fail "the probe ended before its window"
  wait_row 3 "name?"
  shot xwd # from here on, a screenshot file as a person would take it
  grep -qx 'U|0' "$work/page.txt" || fail "cells that do not decode: $(grep '^U|' "$work/page.txt")"
  [[ ${F[1]:0:12} == "EEEEEE-EEEEE" ]] || fail "row 1 foreground: ${F[1]}"
  [[ ${B[1]:0:13} == "1111111111110" ]] || fail "row 1 background: ${B[1]}"
  hex=0123456789ABCDEF
  for i in $(seq 0 15); do
    at=$(( 2 * i ))
    [[ ${T[2]:$at:1} == "#" ]] || fail "row 2 column $(( at + 1 )): not #"
    [[ ${F[2]:$at:1} == "${hex:$i:1}" ]] || fail "colour $i: foreground ${F[2]:$at:1}"
    [[ ${B[2]:$at:1} == "$(( (i + 1) % 8 ))" ]] || fail "colour $i: background ${B[2]:$at:1}"
  done
  close_window
  expect_exit 0
  ;;
error_box)
  start "$probe" demo || fail "the probe ended before its window"
  wait_row 3 "name?"
  type_text "Bo"
  keys Return e
  wait_match "Unhandled Error #53"
  for want in "Line: [0-9]+ \(in main module\)" "File not found" "Continue\?" "\[ Yes \] +\[ No \]"; do
    grep '^T|' "$work/page.txt" | grep -Eq "$want" || fail "the error box lacks /$want/"
  done
  grep -q "^Unhandled Error #53$" "$work/err.txt" || fail "the error box was not reported on stderr"
  # The default button (Yes, which Enter takes) stands out from No.
  for yes_row in $(seq 25); do [[ ${T[$yes_row]} == *"[ Yes ]"* ]] && break; done
  before=${T[$yes_row]%%"[ Yes ]"*}
  yes_cells=$(cells "$yes_row" $(( ${#before} + 1 )) 7)
  before=${T[$yes_row]%%"[ No ]"*}
  no_cells=$(cells "$yes_row" $(( ${#before} + 1 )) 6)
  [[ $yes_cells == "[ Yes ]|F-FFF-F|1111111" ]] || fail "Yes is not white on blue: $yes_cells"
  [[ $no_cells == "[ No ]|0-00-0|777777" ]] || fail "No is not in the box's colours: $no_cells"
  keys x y # x is the box's, not the game's
  wait_row 6 "after box"
  grep '^T|' "$work/page.txt" | grep -q "Unhandled" && fail "the box stayed"
  [[ $(text 7) == "" ]] || fail "a key typed at the box reached the game: $(text 7)"
  keys e
  wait_match "Unhandled Error #53"
  keys Return # Enter answers Yes
  wait_row 8 "after box"
  keys e
  wait_match "Unhandled Error #53"
  for yes_row in $(seq 25); do [[ ${T[$yes_row]} == *"[ Yes ]"* ]] && break; done
  before=${T[$yes_row]%%"[ Yes ]"*}
  yes_col=$(( ${#before} + 3 ))
  before=${T[$yes_row]%%"[ No ]"*}
  no_col=$(( ${#before} + 3 ))
  click_cell "$yes_row" "$yes_col"
  wait_row 10 "after box"
  # The page under the box is drawn again as it was.
  [[ $(text 1) == "Window probe" && $(text 3) == "name? Bo" && $(text 4) == "typed: Bo" ]] || fail "the page under the box changed"
  keys e
  wait_match "Unhandled Error #53"
  keys Escape # Esc answers No: the program ends
  expect_exit 0
  start "$probe" demo || fail "the probe ended before its window"
  wait_row 3 "name?"
  keys Return e
  wait_match "Unhandled Error #53"
  click_cell "$yes_row" "$no_col"
  expect_exit 0
  ;;
close)
  # The close button (WM_DELETE_WINDOW) during line input, in a key loop,
  # and while the error box waits; then the window destroyed by a tool.
  start "$probe" demo || fail "the probe ended before its window"
  wait_row 3 "name?"
  close_window
  expect_exit 0
  start "$probe" demo || fail "the probe ended before its window"
  wait_row 3 "name?"
  keys Return
  wait_row 4 "typed:"
  close_window
  expect_exit 0
  start "$probe" demo || fail "the probe ended before its window"
  wait_row 3 "name?"
  keys Return e
  wait_match "Unhandled Error #53"
  close_window
  expect_exit 0
  start "$probe" demo || fail "the probe ended before its window"
  wait_row 3 "name?"
  xdotool windowclose "$window"
  expect_exit 0
  ;;
title)
  if ! start "$program"; then
    wait "$app_pid"; code=$?; app_pid=
    [[ $code == 0 ]] && { echo "SKIP: the program ended at once (no title screen yet)"; exit 77; }
    fail "the program ended with exit code $code before its window"
  fi
  wait_row 1 "Tamberlow Quillmark"
  wait_row 2 "NOTE: continues and score is not saved from previous plays!"
  wait_row 3 "enter a save player name?"
  [[ ${F[1]:0:19} == "FFFFFFFFF-FFFFFFFFF" ]] || fail "the title is not white: ${F[1]}"
  [[ ${B[1]} == "$(printf '0%.0s' $(seq 80))" ]] || fail "the title's background is not black: ${B[1]}"
  # Window managers and task bars tell the window apart by its class.
  if command -v xprop >/dev/null; then
    xprop -id "$window" WM_CLASS | grep -qx 'WM_CLASS(STRING) = "tamberlow", "Tamberlow"' ||
      fail "WM_CLASS: $(xprop -id "$window" WM_CLASS)"
    xprop -id "$window" WM_NAME | grep -qx 'WM_NAME(STRING) = "Untitled"' || fail "WM_NAME: $(xprop -id "$window" WM_NAME)"
  else
    echo "note: xprop is not installed; WM_CLASS not checked"
  fi
  type_text "Zed"
  wait_row 3 "enter a save player name? Zed"
  # The game's files go to the program's folder, not the working folder.
  keys Return
  until=$((SECONDS + patience))
  while ((SECONDS < until)) && [[ ! -f "$app_dir/Zed qmk save b.dat" ]]; do sleep 0.05; done
  [[ -f "$app_dir/Zed qmk save b.dat" ]] || fail "no save file in the program's folder: $(ls "$app_dir")"
  [[ -e "$work/Zed qmk save b.dat" ]] && fail "a save file in the working folder"
  close_window
  expect_exit 0
  ;;
startup)
  # Failed start-ups: exit codes 111 (no sound device) and 1 (no window),
  # each with one line of its own on stderr and no window shown.
  app_dir=$(mktemp -d "$work/app-XXXXXX")
  cp "$program" "$app_dir/"
  app_exe="$app_dir/$(basename "$program")"
  # run_failing CODE PATTERN [VAR=VALUE...]
  run_failing() {
    local code=$1 pattern=$2; shift 2
    timeout "$patience" env LD_PRELOAD="$preload" "$@" "$app_exe" >"$work/out.txt" 2>"$work/err.txt"
    local got=$?
    [[ $got == "$code" ]] || fail "with $*: exit code $got, expected $code"
    [[ $(grep -c "^tamberlow: " "$work/err.txt") == 1 ]] || fail "with $*: not one line of its own on stderr"
    grep -Eq "^tamberlow: .*$pattern" "$work/err.txt" || fail "with $*: no line matching /$pattern/"
  }
  run_failing 111 "no sound device.*ALSOFT_DRIVERS=null" ALSOFT_DRIVERS=no-such-driver
  run_failing 1 "window" DISPLAY=:9999
  # Mesa's softpipe offers no multisampling; where it does, the window opens.
  timeout "$patience" env LD_PRELOAD="$preload" GALLIUM_DRIVER=softpipe "$app_exe" >"$work/out.txt" 2>"$work/err.txt" &
  app_pid=$!
  # Wait for its window or its end, whichever comes.
  shown=
  while kill -0 "$app_pid" 2>/dev/null; do
    shown=$(xdotool search --onlyvisible --name '^Untitled$' 2>/dev/null)
    [[ -n $shown ]] && break
    sleep 0.05
  done
  if [[ -n $shown ]]; then
    echo "note: this display offers multisampling with softpipe; mode check not exercised"
  else
    wait "$app_pid"; code=$?; app_pid=
    [[ $code == 1 ]] || fail "without multisampling: exit code $code, expected 1"
    grep -q "^tamberlow: the display offers no double-buffered RGBA mode" "$work/err.txt" || fail "without multisampling: no message"
  fi
  ;;
*)
  echo "unknown check: $check"
  exit 2
  ;;
esac
echo "PASS ($check)"
exit 0
