#!/usr/bin/env bash
# The desktop program's files for the web tests' comparison: plays the keys
# of files.test.js in the real window under Xvfb (the window tests' driver),
# and copies every file the program's folder then holds into OUT_DIR.
#   desktop_files.sh PROBE PROGRAM OUT_DIR
# A new character "Ada Quill"; in the shop a STONE SPEAR stored in q, a
# POTION in w and an ARMOR put on; a save; the high-score table (a score of
# 0: no name asked) and "n". Exit 0: done, 77: no Xvfb, anything else: failed.
set -uo pipefail
probe=$1
program=$2
out=$3
command -v Xvfb >/dev/null || { echo "SKIP: Xvfb is not installed"; exit 77; }
work=$(mktemp -d /tmp/tq-web-desktop-XXXXXX)
check="desktop files"
source "$(dirname "$0")/../window/drive_support.sh"

main_drawn() { [[ ${R[19]} == "0 - end game and go to scoreboard" && -z ${R[20]} ]]; }
wait_main() { wait_for main_drawn || fail "no main screen"; }

start_display
start "$program" || fail "the program ended before its window"
step="title"
wait_row 3 "enter a save player name?"
type_text "Ada Quill"
keys Return
wait_main
step="shop"
keys 3
wait_row 20 "gold you have: 900"
keys d
wait_row 13 "s -"
keys q
wait_row 20 "gold you have: 890"
keys h
wait_row 13 "s -"
keys w
wait_row 20 "gold you have: 590"
keys y
wait_row 20 "gold you have: 90"
keys space
wait_main
step="save"
keys 8
wait_row 20 "game saved!"
keys Control_R
wait_main
step="high scores"
keys 0
wait_row 13 "n - no"
keys n
expect_exit 0
mkdir -p "$out"
cp -p "$app_dir"/*.dat "$out/" || fail "no files"
ls -A "$app_dir" | grep -vx "$(basename "$program")" >"$out/.listing"
echo "done: $(ls "$out" | tr '\n' ' ')"
