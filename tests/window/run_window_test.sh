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
# clock when every key went down and when the pause ended, or (in the game) a
# page that came back before the pause could have run out by itself proves
# it. Every key sent is accounted for: a key the program never received
# fails the check at once; only a trial in which the key came too late to
# tell is run again. That a key did nothing is shown by the key after it: the
# next page must be that key's.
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
# The demo's "p" pauses 3 s and shows "paused N ms" when it is over; "r"
# then reports on that pause: "pause 1: paused N ms, key at K ms" with the
# first key that went down after the pause began, on the demo's own clock
# ("..., before the pause began" when the pause's start cleared its
# signal), or "pause 1: paused N ms, no key". By the time the demo reads
# the "r", every key sent before it has been received: a key missing from
# the report never reached the program, and fails the test at once. A key
# that went down in the first half of a pause had time to end it, however
# busy the machine: if the pause still ran its 3 s, the key did not end it.
# Only a key that came later (or as the pause began) tells nothing: the
# trial is run again with a fresh pause.
trials=5

# report I: reads the demo's report on pause I (a row "pause I: ...") into
# ms, key_ms (empty when no key went down) and before (set when the key
# went down before the pause began), and its row into report_row.
report() {
  local r
  for ((r = 2; r <= 25; r++)); do [[ ${R[$r]} == "pause $1: "* ]] && break; done
  ((r <= 25)) || fail "no report on pause $1"
  report_row=$r
  [[ ${R[$r]} =~ ^pause\ $1:\ paused\ ([0-9]+)\ ms,\ (key\ at\ (-?[0-9]+)\ ms(,\ before\ the\ pause\ began)?|no\ key)$ ]] ||
    fail "row $r is \"${R[$r]}\", expected \"pause $1: paused N ms, key at K ms\" or \"... no key\""
  ms=${BASH_REMATCH[1]} key_ms=${BASH_REMATCH[3]} before=${BASH_REMATCH[4]}
}

# conclusive KEY WHAT: from the report read, whether KEY ended the pause (0)
# or the trial tells nothing (1); fails when KEY never reached the program,
# when it had time to end the pause and did not, or when the pause ended
# early without it.
conclusive() {
  [[ -n $key_ms ]] || fail "$1 never reached the program: sent during $2, which lasted $ms ms, and no key went down before the next key"
  if ((ms < 3000)); then
    ((key_ms <= ms)) || fail "$2 ended after $ms ms, before any key went down ($1 went down at $key_ms ms)"
    return 0
  fi
  if [[ -n $before ]]; then
    echo "note: $1 went down as $2 began ($key_ms ms): trying again"
    return 1
  fi
  ((key_ms > 1500)) || fail "$1 went down $key_ms ms into $2 and did not end it: it lasted $ms ms"
  echo "note: $1 went down $key_ms ms into $2, which lasted $ms ms: trying again"
  return 1
}

# wait_pause: waits for the demo's page of a pause that has just begun:
# "pause" on row 1 and nothing below it yet (the page of the pause before
# also reads "pause" on row 1, with its results below).
pause_began() { [[ ${R[1]} == "pause" && -z ${R[2]} && -z ${R[3]} ]]; }
wait_pause() { wait_for pause_began || fail "no pause began: rows 1-3 read \"${R[1]}\" \"${R[2]}\" \"${R[3]}\""; }
# pauses_over N: the demo shows the end of its N pauses (rows 2 to N + 1).
over() { [[ ${R[$(($1 + 1))]} =~ ^paused\ [0-9]+\ ms$ ]]; }
pauses_over() { wait_for over "$1" || fail "row $(($1 + 1)) is \"${R[$(($1 + 1))]}\", expected \"paused N ms\""; }
# ask_report N: the marker key "r" (every key before it is then received),
# and the report on the last of N pauses.
reported() { [[ $PAGE == *$'\n'"pause $1: "* ]]; }
ask_report() {
  keys r
  wait_for reported "$1" || fail "no report on pause $1 after the marker key"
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

# The demo's page after "e" opened the error box: under_box, the page under
# the box (the box gone, nothing printed after it yet; the program may show
# it as it ends after No); after_yes, the page after Yes.
last_row() {
  local r
  for ((r = 25; r > 1; r--)); do [[ -n ${R[$r]} ]] && break; done
  echo "${R[$r]}"
}
under_box() { [[ $PAGE != *Unhandled* && $(last_row) == "key 101" ]]; }
after_yes() { [[ $PAGE != *Unhandled* && $(last_row) == "after box" ]]; }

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
    local trial step="pause ended by $1"
    for ((trial = 1; trial <= $trials; trial++)); do
      caps_off
      keys p
      wait_pause
      keys "$1"
      pauses_over 1
      ask_report 1
      report 1
      # A key of KEY would be printed before the report.
      ((report_row == 3)) || fail "$1 gave a key: ${R[3]}"
      conclusive "$1" "the pause" && return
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
  pauses_over 1
  ask_report 1
  report 1
  [[ -z $key_ms ]] || fail "a key went down during the pause without a key: ${R[$report_row]}"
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
      pauses_over 2
      ask_report 2
      if [[ $key == x ]]; then
        [[ ${R[4]} == "key 120" ]] || fail "row 4 is \"${R[4]}\": the x did not stay buffered for the key loop"
      else
        [[ ${R[4]} == "pause 1: "* ]] || fail "$key gave a key: ${R[4]}"
      fi
      report 2
      second_ms=$ms second_key=$key_ms second_row=${R[$report_row]}
      report 1
      conclusive "$key" "the first pause" || continue
      [[ -z $second_key ]] && ((second_ms >= 3000)) || fail "$key ended two pauses: the second reads \"$second_row\""
      told=yes
      break
    done
    [[ -n $told ]] || fail "$key: in $trials pauses it never went down early enough to tell whether it ends one"
  done
  keys q
  expect_exit 0
  ;;
game_keys)
  # The real game (run by the probe, which writes down every key that goes
  # down as the window reports it): Shift, Ctrl and Caps Lock end the
  # 5-second pause of "this item can only be used in battle!" (a STONE SPEAR
  # chosen on the items screen) and change nothing else; Alt+7 leaves the
  # main screen as it is (7 alone opens the stats screen).
  # Each trial: "q" (the pause begins after it went down), the key, and once
  # the items screen is back, space, whose main screen shows that every key
  # before it was received. The key must be among them. An items screen back
  # before 5 s after the "q" went down (on the same clock) shows that the key
  # ended the pause; a trial where it came back later tells nothing (the
  # demo's pause_keys check tells apart a late key from an ignored one) and
  # is run again.
  key_log=$work/key_downs.log
  if ! start "$probe" game "$key_log"; then
    wait "$app_pid"; code=$?; app_pid=
    fail "the program ended with exit code $code before its window"
  fi
  key_downs() { mapfile -t downs <"$key_log"; }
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
  shop=$PAGE
  keys space
  wait_for main_drawn || fail "no main screen after the shop"
  items_drawn() { [[ ${R[14]} == "============press space to go to main screen============" && -z ${R[15]} ]]; }
  for key in Shift_L Control_L Caps_Lock; do
    for ((trial = 1; trial <= $trials; trial++)); do
      caps_off
      keys 6
      wait_for items_drawn || fail "no items screen"
      [[ ${R[2]} == "q - STONE SPEAR              f -" ]] ||
        fail "the items screen does not show the spear in place q"
      items=$PAGE
      key_downs
      base=${#downs[@]} # every key sent so far went down: the items screen came after the last
      keys q
      wait_row 15 "this item can only be used in battle!"
      keys "$key"
      wait_for items_drawn || fail "$key: the items screen did not come back"
      back=$answer # when the driver first saw it
      [[ $PAGE == "$items" ]] || fail "$key: the items screen differs after the pause"
      keys space
      wait_for main_drawn || fail "no main screen after the items screen"
      [[ $PAGE == "$main" ]] || fail "the main screen differs"
      key_downs
      got=$((${#downs[@]} - base))
      ((got == 3)) || fail "$key never reached the program: $got keys went down for q, $key and space"
      q_at=${downs[base]} key_at=${downs[base + 1]}
      ((back - q_at < 5000)) && break
      echo "note: the items screen came back $((back - q_at)) ms after the q went down, $key $((key_at - q_at)) ms after it: trying again"
      ((trial < trials)) || fail "$key: in $trials pauses the screen never came back early enough to tell"
    done
  done
  caps_off
  # Alt+7 does nothing: the 3 after it opens the shop straight from the
  # main screen, with no page between.
  shop_drawn() { [[ $PAGE == "$shop" ]]; }
  shop_on_the_way() { is_prefix_of "$shop"; }
  keys alt+7 3
  next_page_is "Alt+7 then 3" shop_drawn shop_on_the_way
  keys space
  wait_for main_drawn || fail "no main screen after the shop"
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
  # The error box at scale 2, centred with a border: a click on the border
  # does nothing (were it No, the program would end), then a click on Yes,
  # where no cell of Yes would be at scale 1, answers the box.
  placed 1300 820 2 10 10
  keys Return e
  placed 1300 820 2 10 10 "Unhandled Error #53"
  for ((yes_row = 1; yes_row <= 25; yes_row++)); do [[ ${T[$yes_row]} == *"[ Yes ]"* ]] && break; done
  before=${T[$yes_row]%%"[ Yes ]"*}
  yes_col=$(( ${#before} + 3 ))
  before=${T[$yes_row]%%"[ No ]"*}
  no_col=$(( ${#before} + 3 ))
  drv click 5 5
  click_cell "$yes_row" "$yes_col" 2 10 10
  next_page_is "a click on the border, then on Yes" after_yes under_box
  placed 1300 820 2 10 10 "^after box"
  # Centred at scale 1: a click on the black border does nothing (were it
  # Yes, the page after the box would come), one on No ends the program.
  placed 700 450 1 30 25
  keys e
  placed 700 450 1 30 25 "Unhandled Error #53"
  drv click 10 10
  click_cell "$yes_row" "$no_col" 1 30 25
  ends_with_no_page "a click on the border, then on No" under_box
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
  # x is the box's, not the game's: the z typed once the box is gone is the
  # first key the game prints (one typed while the box is still up would be
  # the box's too).
  keys x y
  wait_row 6 "after box"
  keys z
  wait_text 7
  grep '^T|' "$work/page.txt" | grep -q "Unhandled" && fail "the box stayed"
  [[ ${R[7]} == "key 122" ]] || fail "a key typed at the box reached the game: ${R[7]}"
  keys e
  wait_match "Unhandled Error #53"
  keys Return # Enter answers Yes
  wait_row 9 "after box"
  keys e
  wait_match "Unhandled Error #53"
  for ((yes_row = 1; yes_row <= 25; yes_row++)); do [[ ${T[$yes_row]} == *"[ Yes ]"* ]] && break; done
  before=${T[$yes_row]%%"[ Yes ]"*}
  yes_col=$(( ${#before} + 3 ))
  before=${T[$yes_row]%%"[ No ]"*}
  no_col=$(( ${#before} + 3 ))
  click_cell "$yes_row" "$yes_col"
  wait_row 11 "after box"
  # The page under the box is drawn again as it was.
  [[ ${R[1]} == "Window probe" && ${R[3]} == "name? Bo" && ${R[4]} == "typed: Bo" ]] || fail "the page under the box changed"
  keys e
  wait_match "Unhandled Error #53"
  keys Escape # Esc answers No: the program ends
  ends_with_no_page "Esc at the error box" under_box
  expect_exit 0
  start "$probe" demo || fail "the probe ended before its window"
  wait_row 3 "name?"
  keys Return e
  wait_match "Unhandled Error #53"
  click_cell "$yes_row" "$no_col"
  ends_with_no_page "a click on No" under_box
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
    fail "the program ended with exit code $code before its window"
  fi
  wait_row 1 "Tamberlow Quillmark"
  wait_row 2 "NOTE: continues and score is not saved from previous plays!"
  wait_row 3 "enter a save player name?"
  [[ ${F[1]:0:19} == "FFFFFFFFF-FFFFFFFFF" ]] || fail "the title is not white: ${F[1]}"
  [[ ${B[1]} == "$(printf '0%.0s' $(seq 80))" ]] || fail "the title's background is not black: ${B[1]}"
  # Window managers and task bars tell the window apart by its class; the
  # driver found the window by its name, "Untitled".
  drv class
  [[ $answer == "tamberlow Tamberlow" ]] || fail "WM_CLASS: \"$answer\", expected \"tamberlow\", \"Tamberlow\""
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
  # The window's mode (double-buffered RGBA with depth and multisampling)
  # on a display whose renderer is Mesa's softpipe: the program opens its
  # window when the display offers the mode and ends with exit code 1 and
  # its message when it does not, as the display itself answers.
  offers=$(GALLIUM_DRIVER=softpipe "$probe" offers-mode) || fail "cannot ask the display for the window's mode"
  timeout "$patience" env LD_PRELOAD="$preload" GALLIUM_DRIVER=softpipe "$app_exe" >"$work/out.txt" 2>"$work/err.txt" &
  app_pid=$!
  # Its window or its end, whichever comes.
  if drv_may window "$app_pid" $((patience * 1000)); then
    [[ $offers == yes ]] || fail "with softpipe the window opened, though the display offers no mode with multisampling"
    echo "(softpipe offers multisampling here: the window opened)"
    close_window
    expect_exit 0
  else
    [[ $answer == gone ]] || fail "with softpipe: neither a window nor an end"
    wait "$app_pid"; code=$?; app_pid=
    [[ $offers == no ]] || fail "with softpipe the display offers the window's mode, yet the program ended with exit code $code: $(cat "$work/err.txt")"
    [[ $code == 1 ]] || fail "without multisampling: exit code $code, expected 1"
    [[ $(grep -c "^tamberlow: " "$work/err.txt") == 1 ]] || fail "without multisampling: not one line of its own on stderr"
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
