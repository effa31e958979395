#!/usr/bin/env bash
# The whole game played end to end in its real window under a virtual X
# display of its own (Xvfb):
#   full_run.sh PROBE PROGRAM
# The program is copied into a fresh folder and started there; one driver
# process (`PROBE drive`, see drive_support.sh) types at the window and reads
# every page back, cell by cell. One run: a new character, the shop (a spear
# and a potion stored in the portal), a spell built, the items screen, fights
# on layer 1 until a win, the level-up screen, the stats screen, saving, the
# high-score table with a new high score, "Try again?" and a load of the
# saved character, a restart with key "9", the table read back, and the end
# with "n". Then the files. Exit 0: passed, 77: skipped, anything else:
# failed.
#
# The fights draw from the real clock, so the checks are those that hold
# whatever is drawn, and the run follows the fights wherever they lead
# (escapes, defeats with continues left) until a win. A key goes only to a
# page the driver has seen, and in a fight only to a page that waits for one
# (the battle menu, the victory's "press any key"): the fights' timed
# messages run their time, so no key can land on a later page unseen. Each
# fight's end is read from what lasts (the continues and the score on the
# main screen), so an end whose page went by unseen still counts. Outside
# the fights, pauses are ended early with the right Ctrl key: it ends a
# pause and gives no key, and every screen those pauses lead to ignores it.
set -uo pipefail

probe=$1
program=$2

command -v Xvfb >/dev/null || { echo "SKIP: Xvfb is not installed"; exit 77; }

started=$SECONDS
work=$(mktemp -d /tmp/tq-full-XXXXXX)
check="full run"
source "$(dirname "$0")/drive_support.sh"

step=start
note() { echo "[$((SECONDS - started)) s] $*"; }

start_display
if ! start "$program"; then
  wait "$app_pid"; code=$?; app_pid=
  fail "the program ended with exit code $code before its window"
fi

# rows R LINE...: the rows of the page last looked at from R on read exactly the LINEs.
rows() {
  local r=$1; shift
  local want
  for want in "$@"; do
    [[ ${R[$r]} == "$want" ]] || fail "row $r is \"${R[$r]}\", expected \"$want\""
    r=$((r + 1))
  done
}

# blank_from R: rows R to 25 of the page last looked at are blank.
blank_from() {
  local r
  for ((r = $1; r <= 25; r++)); do
    [[ -z ${R[$r]} ]] || fail "row $r is \"${R[$r]}\", expected blank"
  done
}

# row_like R REGEX: row R of the page last looked at matches the extended regex.
row_like() {
  [[ ${R[$1]} =~ $2 ]] || fail "row $1 is \"${R[$1]}\", expected /$2/"
}

skip=Control_R # the key that ends a pause early and gives no key
skip_pause() {
  keys "$skip"
  skipped=$((skipped + 1))
}

# ---- the screens -----------------------------------------------------------------
# main_rows CONTINUES SCORE SPELL1 BLESSINGS: the 19 rows of the main screen.
main_rows() {
  rows 1 " $1 continues left |score: $2" "create 3 spells" "1 - choose type" "2 - choose power and build spell" \
    "=======================================" "spell 1:$3" "spell 2:|type: needs: 0 MP" "spell 3:|type: needs: 0 MP" \
    "=======================================" "3 - go to shop" "4 - level up | total blessings $4" \
    "=======================================" "---------------------------------------" "5 - start battle" \
    "========6 - check or use items=========" "========7 - check other stats==========" "8 - save game" \
    "9 - load a new saved game" "0 - end game and go to scoreboard"
  blank_from 20
  # Every character of row 1 in white (-: a blank), whatever the number of
  # continues left, and row 19 too.
  [[ ${F[1]} =~ ^[-F]+$ && ${F[1]:1:1} == F && ${F[19]:0:1} == "F" ]] || fail "the main screen is not white: ${F[1]}"
}
# wait_main: waits for the whole main screen: its last row, and nothing
# left below it of the screen before.
main_drawn() { [[ ${R[19]} == "0 - end game and go to scoreboard" && -z ${R[20]} ]]; }
wait_main() { wait_for main_drawn || fail "no main screen: row 19 is \"${R[19]}\", row 20 \"${R[20]}\""; }

# portal_rows TITLE SEP FOOTERS Q W: the place list with places q and w
# holding Q and W (all others empty). SEP ends each prefix (" - " on the items
# screen, " -" on put where in portal); FOOTERS is yes on the items screen.
portal_rows() {
  local title=$1 sep=$2 footers=$3
  local left=(q w e r t y u i o p a s) right=(d f g h j k l z x c v b)
  local names=("$4" "$5")
  local r l want
  for ((r = 1; r <= 12; r++)); do
    if ((r == 1)); then l=$title; else l="${left[$((r - 2))]}${sep}${names[$((r - 2))]:-}"; fi
    want=$(printf '%-29s%s' "$l" "${right[$((r - 1))]}${sep}")
    want=${want%"${want##*[! ]}"}
    [[ ${R[$r]} == "$want" ]] || fail "row $r is \"${R[$r]}\", expected \"$want\""
  done
  if [[ $footers == yes ]]; then
    rows 13 "======press the corresponding letter to select item=====" \
      "============press space to go to main screen============"
    blank_from 15
  else
    rows 13 "s -" # place s, the last of the left column; nothing below it
    blank_from 14
  fi
}

shop_rows() {
  rows 1 "==========shop============================================" \
    "item                 |cost  = item               |cost   =" \
    "q - SWORD            |150G  =h - POTION          |300G   =" \
    "w - SUPER SWORD      |500G  =j - SUPER POTION    |1200G  =" \
    "e - ULTRA SWORD      |800G  =k - HYPER POTION    |3000G  =" \
    "r - HYPER SWORD      |1700G =l - FULL POTION     |12000G =" \
    "t - MANGA SWORD      |3000G =z - ANTIDOTE        |100G   =" \
    "y - ARMOR            |500G  =x - ELIXIR          |35G    =" \
    "u - SUPER ARMOR      |1200G =c - ANTI PSYCHOTIC  |250G   =" \
    "i - ULTRA ARMOR      |2000G =v - MAGIC POTION    |1300G  =" \
    "o - MANGA ARMOR      |6000G =b - MANGA POTION    |4000G  =" \
    "p - BOMB             |300G  =n - WITCH POTION    |17000G =" \
    "a - SUPER BOMB       |700G  =m - WAND            |25000G =" \
    "s - MEGA BOMB        |1600G =, - SOUL WATER      |2500G  =" \
    "d - STONE SPEAR      |10G   =                            =" \
    "f - METAL SPEAR      |30G   =                            =" \
    "g - KASH SPEAR       |70G   =                            =" \
    "======press the corresponding letter to buy an item=======" \
    "============space - leave store===========================" \
    "gold you have: $1"
  blank_from 21
}

# buy KEY PLACE GOLD_AFTER NAME: buys an item and stores it in a place; checks
# the put where screen (with place q filled by STONE SPEAR once bought) and the
# shop screen that follows.
buy() {
  local key=$1 place=$2 gold=$3 name=$4
  keys "$key"
  wait_row 13 "s -" # the place list's last row
  if [[ $place == q ]]; then portal_rows "put where in portal" " -" no "" ""
  else portal_rows "put where in portal" " -" no "STONE SPEAR" ""; fi
  keys "$place"
  wait_row 20 "gold you have: $gold"
  shop_rows "$gold"
}

# ---- fighting ----------------------------------------------------------------------
kinds='ghost|elf|psyro|orc|dragon|spirit|serpent|leech|brain|skeleton|slime'
n='-?[0-9]+'
enemy_re="^enemy demon: ($kinds)\|\| hp: $n \| mp: [0-9]+ \| ap: [0-9]+$"
player_re="^player-level: 0 \|\| hp: \( $n / 500 \) \| mp: \( [0-9]+ / 150 \) \| ap: 80 \|\| dp: 0$"
fights=0 escapes=0 defeats=0 wins=0 unseen_wins=0 attacks=0 casts=0 skipped=0
score=0 # the score on the main screen, as the fights so far left it

# battle_menu: the page is the battle screen with its whole menu and nothing
# below it: the game waits for a key. Sets menu_at (the menu's first row).
battle_menu() {
  [[ ${R[1]} == "enemy demon: "* ]] || return 1
  menu_at=3
  [[ ${R[3]} == "player is asleep, he can't fight" ]] && menu_at=4
  [[ ${R[menu_at + 5]} == "6 - try to take exit portal" && -z ${R[menu_at + 6]} ]]
}

# The battle screen of the page looked at: checks its lines and sets enemy
# (the enemy's name).
battle_screen() {
  row_like 1 "$enemy_re"
  row_like 2 "$player_re"
  [[ ${R[1]} =~ $enemy_re ]] && enemy=${BASH_REMATCH[1]}
  [[ ${F[1]:0:1} =~ [F2354] && ${F[2]:0:1} =~ [F2354] ]] || fail "battle line colours: ${F[1]:0:1} ${F[2]:0:1}"
  rows "$menu_at" "1 - attack" "2 - use an item" "3 - use spell: Zap needs: $spell_cost MP" \
    "4 - use spell:  needs: 0 MP" "5 - use spell:  needs: 0 MP" "6 - try to take exit portal"
}

# wait_change ROW TEXT: waits until row ROW no longer reads TEXT.
row_is_not() { [[ ${R[$1]} != "$2" ]]; }
wait_change() { wait_for row_is_not "$1" "$2" || fail "nothing happened after the key"; }

# From the main screen into a fight on layer 1.
enter_layer_1() {
  keys 5
  wait_row 7 "space - back to main screen" # the screen's last row: all of it is drawn
  rows 1 "enter portal to hell and choose fighting layer" "1 - layer 1" "2 - layer 2" "3 - layer 3" "4 - layer 4" "5 - layer 5: fight satan" "space - back to main screen"
  keys 1
  fights=$((fights + 1))
  announced=0 escaping=0
}

# messages FROM: the messages of a fight on the page from row FROM on (below
# the battle screen, or below the hell portal in a fight's first round);
# their pause runs its time. A defeat is counted here when its page is seen.
defeat_seen=0
messages() {
  local m
  for ((m = $1; m <= 25; m++)); do
    case ${R[$m]} in
      ""|"enemy attacked!"|"enemy attacks"|"can't escape!!"|"got away safely!"|"player is hurt by poison!"| \
      "player hurt itself in confusion!"|"you can't do this your too tired!"|"enemy is asleep, he can't fight"| \
      "enemy is hurt by poison!"|"enemy hurt itself in confusion!"| \
      "enemy is healed"|"player attacked"|"you have been poisoned!"|"you have been put to sleep!"| \
      "you have been confused!"|"your health has been absorbed!"|"enemy casts "*" spell"|"player casts Zap"| \
      "player was defeated..."|*" continues left...") ;;
      *) fail "row $m: a message not known to the test: \"${R[$m]}\"" ;;
    esac
  done
  [[ $PAGE == *"GAME OVER"* ]] && fail "the player lost every continue on layer 1"
  # "player was defeated..." and the continues left below it, whole.
  if ((!defeat_seen)) && [[ $PAGE == *"continues left..."* ]]; then
    defeats=$((defeats + 1)) defeat_seen=1
    for ((m = $1; m <= 24; m++)); do
      [[ ${R[m]} == "player was defeated..." ]] || continue
      note "the player was defeated: ${R[m + 1]}"
      [[ ${R[m + 1]} == " $((12 - defeats)) continues left..." ]] && return
    done
    fail "no \"player was defeated...\" line with the continues left below it"
  fi
}

# back_on_main: the main screen after a fight that did not end in a seen
# victory. What lasts tells how it ended: one continue less (a defeat, its
# page seen or not), a higher score (a victory whose page went by unseen),
# or neither (an escape).
back_on_main() {
  [[ ${R[1]} =~ ^\ ([0-9]+)\ continues\ left\ \|score:\ ([0-9]+)$ ]] || fail "main screen row 1 after a fight"
  local left=${BASH_REMATCH[1]} now=${BASH_REMATCH[2]}
  if ((now > score)); then
    wins=$((wins + 1)) unseen_wins=$((unseen_wins + 1)) score=$now
    note "a victory went by unseen: score $now"
  elif ((left == 11 - defeats)); then
    ((defeat_seen)) && fail "a second defeat counted for one fight"
    defeats=$((defeats + 1))
    note "the player was defeated (its page went by unseen): ${R[1]}"
  elif ((left == 12 - defeats && (escaping || defeat_seen))); then
    ((escaping && !defeat_seen)) && escapes=$((escapes + 1))
  else
    fail "the main screen came back without a victory, a defeat or an escape (row 1: \"${R[1]}\")"
  fi
  ((now == score)) || fail "the score changed from $score to $now"
  [[ $left == $((12 - defeats)) ]] || fail "$left continues left after $defeats defeat(s)"
  defeat_seen=0
}

# Fights on layer 1 from the main screen until a victory is seen; leaves the
# victory page as the page looked at. Every page is looked at in the order
# it came; keys go only to the battle menu.
fight_until_win() {
  local until=$((SECONDS + 900)) r
  enter_layer_1
  drv look || fail "the window is gone"
  while ((SECONDS < until)); do
    if [[ ${R[1]} == "enemy is defeated!" ]]; then
      wait_row 6 "press any key to continue!" # the whole victory page
      wins=$((wins + 1))
      return 0
    elif main_drawn; then
      back_on_main
      enter_layer_1
    elif [[ ${R[1]} == "enter portal to hell and choose fighting layer" && -n ${R[8]} ]]; then
      messages 8 # the player's status step of the first round
    elif battle_menu; then
      battle_screen
      ((announced)) || { note "fight $fights: ${R[1]}"; announced=1; }
      # The attack key and the spell in turn while the magic points last
      # (and the player is awake), then the attack key; a body that cannot
      # be hit is escaped from.
      [[ ${R[2]} =~ mp:\ \(\ ([0-9]+)\ / ]]
      case $enemy in
        ghost|spirit|skeleton)
          ((escaping)) || note "a $enemy (cannot be attacked): escape"
          escaping=1
          keys 6
          ;;
        *)
          if ((menu_at == 3 && casts < attacks && BASH_REMATCH[1] >= spell_cost)); then
            casts=$((casts + 1))
            keys 3
          else
            attacks=$((attacks + 1))
            keys 1
          fi
          ;;
      esac
    elif [[ ${R[1]} == "enemy demon: "* ]]; then
      # Messages below the battle screen (or the screen still being drawn).
      for ((r = 3; r <= 25; r++)); do [[ ${R[$r]} == "6 - try to take exit portal" ]] && messages $((r + 1)); done
    fi
    drv next $(((until - SECONDS) * 1000)) || fail "nothing changed on the page"
  done
  fail "no win within 900 s"
}

# load_and_check WHAT: at the name prompt, loads the saved character and
# checks it as saved: the main screen, the items screen and the stats
# screen.
load_and_check() {
  type_text "$name"
  keys Return
  wait_main
  main_rows 12 0 "Zap|type:attacking needs: $spell_cost MP" "$wins"
  keys 6
  wait_row 14 "============press space to go to main screen============"
  portal_rows "select place in portal" " - " yes "STONE SPEAR" "POTION"
  keys space
  wait_main
  keys 7
  wait_row 6 "press any key to continue"
  [[ $PAGE == "$stats" ]] || fail "$1: the stats screen differs from the one before saving: $stats"
  skip_pause
  wait_main
  note "$1"
}

# ---- the run ------------------------------------------------------------------------
name="Ada Quill"
step="title screen"
wait_row 3 "enter a save player name?"
rows 1 "Tamberlow Quillmark" "NOTE: continues and score is not saved from previous plays!"
type_text "$name"
keys Return

step="new character"
wait_main
main_rows 12 0 "|type: needs: 0 MP" 0
keys 2 # no spell type chosen yet
wait_row 20 "enter a spell type first!"
skip_pause
wait_main
note "new character"

step="shop"
keys 3
wait_row 20 "gold you have: 900"
shop_rows 900
[[ ${F[1]:0:1} == F ]] || fail "the shop is not white"
keys m # the WAND, 25000G
wait_row 22 "you can't afford that"
skip_pause
wait_change 22 "you can't afford that"
wait_row 20 "gold you have: 900"
shop_rows 900
buy d q 890 "STONE SPEAR"
buy h w 590 "POTION"
keys space
wait_main
main_rows 12 0 "|type: needs: 0 MP" 0
note "shop: STONE SPEAR in q, POTION in w"

step="spell type screen"
keys 1
wait_row 11 "8 - back to main screen"
rows 1 "====choose type=============" "1 - healing" "2 - reviving" "3 - attacking" "4 - poisoning" "5 - absorbing" "6 - put to sleep" "7 - confusing"
rows 9 "================" "----------------------------" "8 - back to main screen"
keys 3
wait_row 9 "===attacking============="
keys 8
wait_main
step="building a spell"
keys 2
wait_row 1 "enter power level (1 - 10000)?"
type_text "100"
keys Return
wait_row 2 "enter name for spell?"
row_like 1 '^the magic power cost for this spell is (25|30|35) :MP \.$'
spell_cost=${BASH_REMATCH[1]}
type_text "Zap"
keys Return
wait_row 3 "are you sure you want to name it this (y=yes)?"
type_text "y"
keys Return
wait_row 7 "3 -"
rows 4 "choose position" "1 -" "2 -" "3 -"
keys 1
wait_row 8 "congrats! spell created!"
skip_pause
wait_main
main_rows 12 0 "Zap|type:attacking needs: $spell_cost MP" 0
note "spell Zap built, cost $spell_cost MP"

step="items screen"
keys 6
wait_row 14 "============press space to go to main screen============"
portal_rows "select place in portal" " - " yes "STONE SPEAR" "POTION"
keys q
wait_row 15 "this item can only be used in battle!"
skip_pause
wait_change 15 "this item can only be used in battle!"
wait_row 14 "============press space to go to main screen============"
portal_rows "select place in portal" " - " yes "STONE SPEAR" "POTION"
keys space
wait_main

step="fights"
fight_until_win
step="victory"
rows 1 "enemy is defeated!" "earned some gold!"
row_like 3 '^you earn a score of ([0-9]+)$'
gain=${BASH_REMATCH[1]}
((gain > 250)) || fail "a score gain of $gain on layer 1"
score=$((score + gain))
rows 4 "current score: $score" "earned some blessings + !!" "press any key to continue!"
blank_from 7
for r in 1 2 3 4 5 6; do [[ ${F[$r]:0:1} == F ]] || fail "victory row $r is not white: ${F[$r]}"; done
note "won after $fights fight(s) ($escapes escape(s), $defeats defeat(s), $attacks attack(s), $casts cast(s), $unseen_wins victory page(s) unseen): score $score"
continues=$((12 - defeats))
skip_pause
wait_main
main_rows "$continues" "$score" "Zap|type:attacking needs: $spell_cost MP" "$wins"

step="level-up screen"
keys 4
wait_row 1 "press any key to continue"
blank_from 2
skip_pause
wait_main

step="stats screen"
keys 7
wait_row 6 "press any key to continue"
rows 1 "player level: 0"
row_like 2 "^HP: $n / 500 /w$"
row_like 3 '^MP: [0-9]+ / 150$'
rows 4 "AP: 80" "DP: 0"
blank_from 7
stats=$PAGE
skip_pause
wait_main

step="saving"
keys 8
wait_row 20 "game saved!"
skip_pause
wait_main
main_rows "$continues" "$score" "Zap|type:attacking needs: $spell_cost MP" "$wins"
note "saved"

step="high-score table (new high score)"
keys 0
wait_row 2 "enter your name?"
rows 1 "new high score!!"
type_text "Hero"
keys Return
wait_row 13 "n - no"
table_rows() {
  rows 1 "===========HIGH SCORES==============================" "1st:Hero |Score: $score" \
    "2nd: |Score: 0" "3rd: |Score: 0" "4th: |Score: 0" "5th: |Score: 0" "6th: |Score: 0" "7th: |Score: 0" \
    "8th: |Score: 0" "====================================================" "Try again?" "y - yes" "n - no"
  blank_from 14
}
table_rows
# Upper case does nothing: the y after N starts again from the title with
# no page between (were N taken as n, the program would end).
title_drawn() { [[ ${R[3]} == "enter a save player name?" ]]; }
title_on_the_way() { is_prefix_of "$(printf '%s\n' "Tamberlow Quillmark" "NOTE: continues and score is not saved from previous plays!" "enter a save player name?")"; }
keys N y

step="try again and load"
next_page_is "N then y at \"Try again?\"" title_drawn title_on_the_way
rows 1 "Tamberlow Quillmark" "NOTE: continues and score is not saved from previous plays!"
load_and_check "loaded after \"Try again?\""

step="restart with key 9"
keys 9
wait_row 3 "enter a save player name?"
load_and_check "loaded after key 9"

step="high-score table (read back)"
keys 0
wait_row 13 "n - no"
table_rows
# Upper case does nothing: the n after Y ends the program with no page
# between (were Y taken as y, the title would come).
keys Y n
step="end"
ends_with_no_page "Y then n at \"Try again?\""
expect_exit 0
[[ -s $work/err.txt ]] && note "stderr of the program: $(cat "$work/err.txt")"

# ---- the files --------------------------------------------------------------------
step="files"
text_save="$app_dir/$name qmk save a.dat"
bin_save="$app_dir/$name qmk save b.dat"
names_file="$app_dir/high score data save a.dat"
scores_file="$app_dir/high score data save b.dat"
for f in "$text_save" "$bin_save" "$names_file" "$scores_file"; do
  [[ -f $f ]] || fail "no file \"$(basename "$f")\" in the program's folder: $(ls "$app_dir")"
done
[[ -z $(ls -A "$work/cwd") ]] || fail "files in the working folder: $(ls "$work/cwd")"
size() { stat -c %s "$1"; }
[[ $(size "$bin_save") == 287 ]] || fail "binary save file of $(size "$bin_save") bytes"
[[ $(size "$scores_file") == 35 ]] || fail "scores file of $(size "$scores_file") bytes"
lines=$(grep -c $'\r$' "$text_save")
[[ $lines == 59 && $(wc -l <"$text_save") == 59 ]] || fail "text save file of $(wc -l <"$text_save") lines, $lines with CR LF"
[[ $(size "$names_file") == 20 ]] || fail "names file of $(size "$names_file") bytes"
line() { sed -n "$2p" "$1" | tr -d '\r'; }
[[ $(line "$text_save" 2),$(line "$text_save" 3),$(line "$text_save" 4) == "Zap,att,attacking" ]] || fail "spell slot 1 in the text save file"
[[ $(line "$text_save" 11),$(line "$text_save" 12) == "STONE SPEAR,lw" ]] || fail "place q in the text save file"
[[ $(line "$text_save" 13),$(line "$text_save" 14) == "POTION,hp" ]] || fail "place w in the text save file"
[[ $(line "$names_file" 1) == Hero ]] || fail "rank 1 of the names file"
float_at() { od -An -t f4 -j $(($2 - 1)) -N 4 "$1" | tr -d ' '; }
for check in "4 0" "8 500" "16 150" "24 0" "32 100" "36 $spell_cost" "56 200" "60 500" "152 1" "156 80"; do
  set -- $check
  [[ $(float_at "$bin_save" "$1") == "$2" ]] || fail "binary save position $1 holds $(float_at "$bin_save" "$1"), expected $2"
done
gold=$(float_at "$bin_save" 256)
# Each win pays 150, 300, 500, 700 or 1200 gold.
sums=(590)
for ((w = 1; w <= wins; w++)); do
  next=()
  for g in "${sums[@]}"; do for pay in 150 300 500 700 1200; do next+=($((g + pay))); done; done
  sums=("${next[@]}")
done
[[ " ${sums[*]} " == *" $gold "* ]] || fail "gold $gold after $wins win(s) from 590"
[[ $(float_at "$scores_file" 4) == "$score" && $(float_at "$scores_file" 8) == 0 ]] || fail "scores file"

note "PASS: $fights fight(s), $escapes escape(s), $defeats defeat(s), $attacks attack(s), $casts cast(s), $skipped pause(s) ended early; gold $gold"
echo "PASS (full run, $((SECONDS - started)) s)"
exit 0
