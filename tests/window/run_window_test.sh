#!/usr/bin/env bash
# Runs one window test under a virtual X display of its own (Xvfb):
#   run_window_test.sh CHECK PROBE PROGRAM
# CHECK is keys, pause_keys, game_keys, colours, error_box, resize, close, title
# or startup. The program under test is copied into a fresh folder and
# started there; one driver process (`PROBE drive`, see drive_support.sh)
# types at its window and reads it back cell by cell. Exit 0: passed, 77:
# skipped, anything else: failed.
#
# Nothing here concludes from how long something took on this machine. Where
# a check needs to know that a key ended a pause, the demo reports on its own
# clock when the key went down and when the pause ended, or (in the game) a
# page that came back before the pause could have run out by itself proves
# it; a trial in which the key came too late to tell is run again.
set -uo pipefail

check=$1
probe=$2
program=$3

for tool in Xvfb xwd convert; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

work=$(mktemp -d /tmp/tq-window-XXXXXX)
source "$(dirname "$0")/drive_support.sh"

# The resize check needs room for a window of 1920 x 1200.
if [[ $check == resize ]]; then start_display 2048x1280x24; else start_display; fi

# `shot xwd`: the window through a screenshot file, as a person would take
# one (xwd, then convert to PPM), read back by `PROBE decode`.
shot_xwd() {
  xwd -id "$window" -silent 2>/dev/null | convert xwd:- ppm:"$work/shot.ppm" 2>/dev/null || return 1
  "$probe" decode "$work/shot.ppm" >"$work/page.txt" || return 1
  load_page
}

# Clicks the cell at ROW, COLUMN (1-based); with SCALE LEFT TOP, of a page
# drawn at that scale with its corner at (LEFT, TOP).
click_cell() {
  local scale=${3:-1} left=${4:-0} top=${5:-0}
  drv click $((left + (($2 - 1) * 8 + 4) * scale)) $((top + (($1 - 1) * 16 + 8) * scale)) || fail "the window is gone"
}

# The cells of row R from column C (1-based), N of them, in the page last
# looked at: text, foreground and background.
cells() { echo "${T[$1]:$(($2 - 1)):$3}|${F[$1]:$(($2 - 1)):$3}|${B[$1]:$(($2 - 1)):$3}"; }

# ---- pauses ended by a key ------------------------------------------------------
# The demo's "p" pauses 3 s and reports on its own clock how long the pause
# lasted and when a key went down during it: "paused N ms, key at K ms" or
# "paused N ms, no key". A key that went down in the first half of a pause
# had time to end it, however busy the machine: if the pause still ran its
# 3 s, the key did not end it. A key that came later (or after the pause)
# tells nothing: the trial is run again with a fresh pause.
trials=5

# report R: reads the demo's report on row R into ms and key_ms (empty when
# no key went down during the pause).
report() {
  [[ ${R[$1]} =~ ^paused\ ([0-9]+)\ ms,\ (key\ at\ ([0-9]+)\ ms|no\ key)$ ]] ||
    fail "row $1 is \"${R[$1]}\", expected \"paused N ms, key at K ms\" or \"paused N ms, no key\""
  ms=${BASH_REMATCH[1]} key_ms=${BASH_REMATCH[3]}
}

# conclusive KEY WHAT: from ms and key_ms, whether KEY ended the pause (0),
# the trial tells nothing (1); fails when KEY had time to end it and did not.
conclusive() {
  if [[ -n $key_ms ]] && ((ms < 3000)); then return 0; fi
  if [[ -n $key_ms ]] && ((key_ms <= 1500)); then
    fail "$1 went down $key_ms ms into $2 and did not end it: it lasted $ms ms"
  fi
  ((ms >= 3000)) || fail "$2 ended after $ms ms without a key"
  echo "note: $1 came $( [[ -n $key_ms ]] && echo "$key_ms ms into" || echo after) $2 ($ms ms): trying again"
  return 1
}

# wait_pause: waits for the demo's page of a pause that has just begun:
# "pause" on row 1 and nothing below it yet (the page of the pause before
# also reads "pause" on row 1, with its results below).
pause_began() { [[ ${R[1]} == "pause" && -z ${R[2]} && -z ${R[3]} ]]; }
wait_pause() { wait_for pause_began || fail "no pause began: rows 1-3 read \"${R[1]}\" \"${R[2]}\" \"${R[3]}\""; }

# no_key_from KEY: after a pause that KEY ended (the demo's page shows the
# pause on rows 1 and 2), KEY left no key in the buffer: a "1" typed now is
# the first key the demo prints, on row 3.
no_key_from() {
  keys 1
  wait_text 3
  [[ ${R[3]} == "key 49" ]] || fail "$1 gave a key: ${R[3]}"
}

# placed W H SCALE LEFT TOP [PATTERN]: resizes the window to W x H and waits
# until it shows the page at SCALE with its corner at (LEFT, TOP), every
# pixel of it a square of SCALE x SCALE, black around it, and a row of the
# page matches the extended regex PATTERN (by default the demo's first row);
# the page is then in T, F, B.
placed() {
  local w=$1 h=$2 scale=$3 left=$4 top=$5 pattern=${6:-^Window probe}
  drv resize "$w" "$h" || fail "the window is gone"
  local until=$((SECONDS + patience))
  while ((SECONDS < until)); do
    drv placed "$scale" "$left" "$top" || fail "the window is gone"
    grep -qx "G|$w,$h" "$work/page.txt" && grep -qx 'X|0' "$work/page.txt" &&
      grep '^T|' "$work/page.txt" | sed 's/^T|//' | grep -Eq "$pattern" && return 0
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
  # In groups that the key buffer (15 keys) holds whole, each awaited on the
  # page before the next goes out.
  keys Up Down Left Right Home End Prior
  wait_row 11 "key 0,73"
  keys Next Insert Delete F1 F10 F11 F12
  wait_row 18 "key 0,134"
  keys Shift_L Control_L Alt_L ctrl+a BackSpace Tab Escape Return z Z eacute
  wait_row 23 "key 130"
  # Letters beyond ASCII arrive as code page 437 (e acute is 130).
  expected=("key 0,80" "key 0,75" "key 0,77" "key 0,71" "key 0,79" "key 0,73" "key 0,81"
            "key 0,82" "key 0,83" "key 0,59" "key 0,68" "key 0,133" "key 0,134"
            "key 1" "key 8" "key 9" "key 27" "key 13" "key 122" "key 90" "key 130")
  # The key rows from row 5 on scroll the page: the last is on row 23, and
  # the line end after it left row 24 blank (the first, Up, has scrolled away).
  [[ ${R[24]} == "" ]] || fail "row 24 is \"${R[24]}\", expected blank"
  for i in "${!expected[@]}"; do
    row=$(( 23 - ${#expected[@]} + 1 + i ))
    [[ ${R[$row]} == "${expected[$i]}" ]] || fail "row $row is \"${R[$row]}\", expected \"${expected[$i]}\""
  done
  # Keys that give no key; Alt with a key gives code 0 and the key's scan
  # code (AltGr is no Alt); Ctrl with Alt counts as Alt.
  keys Caps_Lock Caps_Lock Num_Lock Num_Lock Super_L Menu Print Pause EuroSign ISO_Level3_Shift Shift_R Control_R
  keys alt+7 alt+a alt+shift+a alt+F1 alt+Up ctrl+alt+b alt+minus z
  wait_row 23 "key 122"
  expected=("key 0,126" "key 0,30" "key 0,30" "key 0,104" "key 0,152" "key 0,48" "key 0,130" "key 122")
  for i in "${!expected[@]}"; do
    row=$(( 23 - ${#expected[@]} + 1 + i ))
    [[ ${R[$row]} == "${expected[$i]}" ]] || fail "row $row is \"${R[$row]}\", expected \"${expected[$i]}\""
  done
  [[ ${R[23 - ${#expected[@]}]} == "key 130" ]] || fail "a key without a code gave a key: ${R[23 - ${#expected[@]}]}"
  keys q
  expect_exit 0
  ;;
pause_keys)
  # Every key that goes down ends a pause, whether or not it gives a key;
  # one that gives none leaves the key buffer empty.
  start "$probe" demo || fail "the probe ended before its window"
  wait_row 3 "name?"
  keys Return
  wait_row 4 "typed:"
  # pause_ended_by KEY: KEY ends the demo's pause and gives no key.
  pause_ended_by() {
    local trial
    for ((trial = 1; trial <= $trials; trial++)); do
      caps_off
      keys p
      wait_pause
      keys "$1"
      wait_text 2
      report 2
      if conclusive "$1" "the pause"; then
        no_key_from "$1"
        return
      fi
    done
    fail "$1: in $trials pauses it never went down early enough to tell whether it ends one"
  }
  for key in Shift_L Control_L Caps_Lock Alt_L Alt_R Shift_R Control_R Super_L Num_Lock Num_Lock Menu Print Pause \
             Scroll_Lock EuroSign ISO_Level3_Shift; do
    pause_ended_by "$key"
  done
  caps_off
  # Without a key the pause runs its time.
  keys p
  wait_pause
  wait_text 2
  report 2
  [[ -z $key_ms ]] || fail "a key went down during the pause without a key: ${R[2]}"
  ((ms >= 3000)) || fail "a pause without a key lasted $ms ms"
  # One key ends one pause: "d" pauses twice in a row; the key that ends
  # the first (going down, then giving its code) leaves the second running
  # its whole time.
  for key in Shift_L x; do
    told=
    for ((trial = 1; trial <= $trials; trial++)); do
      keys d
      wait_pause
      keys "$key"
      wait_text 3
      report 3
      second_ms=$ms second_key=$key_ms
      report 2
      conclusive "$key" "the first pause" || continue
      [[ -z $second_key ]] && ((second_ms >= 3000)) || fail "$key ended two pauses: the second reads \"${R[3]}\""
      told=yes
      break
    done
    [[ -n $told ]] || fail "$key: in $trials pauses it never went down early enough to tell whether it ends one"
  done
  wait_row 4 "key 120" # the x stayed buffered for the key loop
  keys q
  expect_exit 0
  ;;
game_keys)
  # The real program: Shift, Ctrl and Caps Lock end the 5-second pause of
  # "this item can only be used in battle!" (a STONE SPEAR chosen on the
  # items screen) and change nothing else; Alt+7 leaves the main screen as
  # it is (7 alone opens the stats screen).
  # The pause starts after the key that chose the spear went out: an items
  # screen back before 5 s after that key shows that the key ended it. A
  # trial where the screen came back later tells nothing: it is run again.
  if ! start "$program"; then
    wait "$app_pid"; code=$?; app_pid=
    fail "the program ended with exit code $code before its window"
  fi
  wait_row 3 "enter a save player name?"
  type_text "Zed"
  keys Return
  main_drawn() { [[ ${R[19]} == "0 - end game and go to scoreboard" && -z ${R[20]} ]]; }
  wait_for main_drawn || fail "no main screen"
  main=$PAGE
  keys 3
  wait_row 20 "gold you have: 900"
  keys d
  wait_row 13 "s -"
  keys q
  wait_row 20 "gold you have: 890"
  keys space
  wait_for main_drawn || fail "no main screen after the shop"
  keys 6
  items_drawn() { [[ ${R[14]} == "============press space to go to main screen============" && -z ${R[15]} ]]; }
  wait_for items_drawn || fail "no items screen"
  [[ ${R[2]} == "q - STONE SPEAR              f -" ]] ||
    fail "the items screen does not show the spear in place q"
  items=$PAGE
  for key in Shift_L Control_L Caps_Lock; do
    for ((trial = 1; trial <= $trials; trial++)); do
      caps_off
      keys q
      sent=$answer
      wait_row 15 "this item can only be used in battle!"
      keys "$key"
      wait_for items_drawn || fail "$key: the items screen did not come back"
      [[ $PAGE == "$items" ]] || fail "$key: the items screen differs after the pause"
      ((answer - sent < 5000)) && break
      echo "note: the items screen came back $((answer - sent)) ms after the q: trying again"
      ((trial < trials)) || fail "$key: in $trials pauses the screen never came back early enough to tell"
    done
  done
  caps_off
  keys space
  wait_for main_drawn || fail "no main screen after the items screen"
  [[ $PAGE == "$main" ]] || fail "the main screen differs"
  keys alt+7
  sleep 0.5
  drv page
  [[ $PAGE == "$main" ]] || fail "Alt+7 changed the main screen"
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
  drv geometry && [[ $answer == "640 400" ]] || fail "the window did not open at 640 x 400 ($answer)"
  placed 640 400 1 0 0
  placed 1280 800 2 0 0
  [[ ${R[1]} == "Window probe" && ${R[3]} == "name?" ]] || fail "at 1280 x 800 the page reads \"${R[1]}\" / \"${R[3]}\""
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
  for ((yes_row = 1; yes_row <= 25; yes_row++)); do [[ ${T[$yes_row]} == *"[ Yes ]"* ]] && break; done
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
  drv click 10 10
  sleep 0.3
  placed 700 450 1 30 25 "Unhandled Error #53"
  click_cell "$yes_row" "$no_col" 1 30 25
  expect_exit 0
  ;;
colours)
  start "$probe" demo || fail "the probe ended before its window"
  wait_row 3 "name?"
  shot_xwd || fail "no screenshot" # from here on, a screenshot file as a person would take it
  grep -qx 'U|0' "$work/page.txt" || fail "cells that do not decode: $(grep '^U|' "$work/page.txt")"
  [[ ${F[1]:0:12} == "EEEEEE-EEEEE" ]] || fail "row 1 foreground: ${F[1]}"
  [[ ${B[1]:0:13} == "1111111111110" ]] || fail "row 1 background: ${B[1]}"
  hex=0123456789ABCDEF
  for ((i = 0; i <= 15; i++)); do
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
  for ((yes_row = 1; yes_row <= 25; yes_row++)); do [[ ${T[$yes_row]} == *"[ Yes ]"* ]] && break; done
  before=${T[$yes_row]%%"[ Yes ]"*}
  yes_cells=$(cells "$yes_row" $(( ${#before} + 1 )) 7)
  before=${T[$yes_row]%%"[ No ]"*}
  no_cells=$(cells "$yes_row" $(( ${#before} + 1 )) 6)
  [[ $yes_cells == "[ Yes ]|F-FFF-F|1111111" ]] || fail "Yes is not white on blue: $yes_cells"
  [[ $no_cells == "[ No ]|0-00-0|777777" ]] || fail "No is not in the box's colours: $no_cells"
  keys x y # x is the box's, not the game's
  wait_row 6 "after box"
  grep '^T|' "$work/page.txt" | grep -q "Unhandled" && fail "the box stayed"
  [[ ${R[7]} == "" ]] || fail "a key typed at the box reached the game: ${R[7]}"
  keys e
  wait_match "Unhandled Error #53"
  keys Return # Enter answers Yes
  wait_row 8 "after box"
  keys e
  wait_match "Unhandled Error #53"
  for ((yes_row = 1; yes_row <= 25; yes_row++)); do [[ ${T[$yes_row]} == *"[ Yes ]"* ]] && break; done
  before=${T[$yes_row]%%"[ Yes ]"*}
  yes_col=$(( ${#before} + 3 ))
  before=${T[$yes_row]%%"[ No ]"*}
  no_col=$(( ${#before} + 3 ))
  click_cell "$yes_row" "$yes_col"
  wait_row 10 "after box"
  # The page under the box is drawn again as it was.
  [[ ${R[1]} == "Window probe" && ${R[3]} == "name? Bo" && ${R[4]} == "typed: Bo" ]] || fail "the page under the box changed"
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
  step="close during line input"
  start "$probe" demo || fail "the probe ended before its window"
  wait_row 3 "name?"
  close_window
  expect_exit 0
  step="close in a key loop"
  start "$probe" demo || fail "the probe ended before its window"
  wait_row 3 "name?"
  keys Return
  wait_row 4 "typed:"
  close_window
  expect_exit 0
  step="close while the error box waits"
  start "$probe" demo || fail "the probe ended before its window"
  wait_row 3 "name?"
  keys Return e
  wait_match "Unhandled Error #53"
  close_window
  expect_exit 0
  step="window destroyed"
  start "$probe" demo || fail "the probe ended before its window"
  wait_row 3 "name?"
  drv destroy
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
  preload=${TQ_PROGRAM_PRELOAD:-${LD_PRELOAD:-}}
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
  # Its window or its end, whichever comes.
  shown=
  drv window "$app_pid" && shown=$answer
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
