#!/usr/bin/env bash
# Kills the real program (SIGKILL) at random moments while it saves and
# while it writes the high-score table back, under Xvfb, and checks what the
# next start finds:
#   tests/window/random_kills.sh PROBE PROGRAM [KILLS]    (default 500)
# e.g. tests/window/random_kills.sh build/window_probe build/tamberlow 500
#
# Each round starts the program in the same folder, loads "Bob", buys a
# spear (a STONE SPEAR and a METAL SPEAR in turn) into portal place q and
# saves with "8", or (one round in five) goes to the high-score table and
# enters a name; it is killed between 0 and KILL_WINDOW_MS (default 8) ms
# after the last key goes out. So the text save file's place q and the
# binary file's power at byte 56 change together from one save to the next,
# and a names file and a scores file from different write-backs disagree on
# how many ranks are taken.
# After the next start, at its title page (before anything is typed), the pair must be whole:
# 59 lines and 287 bytes, place q's name matching its power, the table's
# named ranks matching its ranks of score 0, and no journal left. Prints the figures; exit 0 when all held. While it runs it
# tells every few seconds the kills done and the problems found so far (a
# line rewritten in place on a terminal).
set -uo pipefail

probe=$1
program=$2
kills=${3:-500}

for tool in Xvfb xdotool xdpyinfo perl; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

work=$(mktemp -d /tmp/tq-kills-XXXXXX)
source "$(dirname "$0")/xvfb_support.sh"
source "$(dirname "$0")/../../scripts/progress.sh"
start_display || { echo "Xvfb did not start: $(cat "$work/xvfb.log")"; exit 1; }

app=$work/app
mkdir "$app"
cp "$program" "$app/"
exe="$app/$(basename "$program")"
text="$app/Bob qmk save a.dat"
binary="$app/Bob qmk save b.dat"
names="$app/high score data save a.dat"
scores="$app/high score data save b.dat"

# A character rich enough for a spear a round: 59 empty lines, and level 0,
# 500 hp, 150 mp, 80 ap and a million gold.
new_character() {
  printf '\r\n%.0s' $(seq 59) >"$text"
  perl -e 'my $b = "\0" x 287;
           my %v = (4 => 0, 8 => 500, 12 => 500, 16 => 150, 20 => 150, 156 => 80, 256 => 1000000);
           substr($b, $_ - 1, 4) = pack("f<", $v{$_}) for keys %v;
           print $b' >"$binary"
}
# Eight empty names over scores of -1: the score 0 of each run enters it.
new_table() {
  printf '\r\n%.0s' $(seq 8) >"$names"
  perl -e 'print "\0\0\0", pack("f<", -1) x 8' >"$scores"
}

problems=0
give_up() {
  progress_clear
  echo "$*"
  exit 1
}
problem() {
  progress_clear
  echo "round $round: $*"
  problems=$((problems + 1))
}

# The pair and the table as the next start left them.
check_files() {
  local left
  left=$(leftovers "$app")
  [[ -z $left ]] || problem "left in the folder after the start: $left"
  local lines size place power
  lines=$(perl -ne '$n++ while /\r\n/g; END { print $n + 0 }' "$text")
  size=$(stat -c %s "$binary")
  [[ $lines == 59 && $size == 287 ]] || problem "cut save files: $lines lines, $size bytes"
  place=$(sed -n '11p' "$text" | tr -d '\r')
  power=$(perl -e 'open F, "<", $ARGV[0]; binmode F; seek F, 55, 0; read F, $b, 4; print unpack("f<", $b)' "$binary")
  case "$place:$power" in
    ":0" | "STONE SPEAR:200" | "METAL SPEAR:500") ;;
    *) problem "mixed save pair: place q holds \"$place\" with power $power"; mixed=$((mixed + 1)) ;;
  esac
  local named zeros tsize
  named=$(perl -ne '$n++ if /\S/; END { print $n + 0 }' "$names")
  zeros=$(perl -e 'open F, "<", $ARGV[0]; binmode F; local $/; my $b = <F>;
                   my $n = 0; for my $r (1..8) { $n++ if unpack("f<", substr($b, 4 * $r - 1, 4)) == 0 } print $n' "$scores")
  tsize=$(stat -c %s "$scores")
  [[ $(perl -ne '$n++ while /\r\n/g; END { print $n + 0 }' "$names") == 8 && $tsize == 35 ]] ||
    problem "cut table files: $tsize bytes of scores"
  [[ $named == "$zeros" ]] || { problem "mixed table: $named names, $zeros scores of 0"; mixed=$((mixed + 1)); }
  (( named == 8 )) && new_table
}

# start: the program in its folder, its window shown. A display that went
# away under the script (not the program's doing) is started again.
restarts=0
start() {
  local tries
  for tries in 1 2 3; do
    start_program "$exe" && return 0
    grep -q "cannot be opened" "$work/err.txt" || break
    restarts=$((restarts + 1))
    kill "$xvfb_pid" 2>/dev/null
    start_display || break
  done
  progress_clear
  echo "no window in round $round:"
  cat "$work/err.txt"
  exit 1
}

new_character
new_table
mixed=0
landed=0
caught=0
played=0
left=
# After the next start: whether it played a journal that the kill left into
# the files (a whole one whose writing the kill had cut short or not begun).
count_played() {
  [[ -n $left && $(cat "$text" "$binary" "$names" "$scores" | cksum) != "$after_kill" ]] && played=$((played + 1))
}
round=0
for round in $(seq "$kills"); do
  start
  # The start has tidied up once the title page shows (the program finishes
  # what a kill left before the game's first screen, after its window
  # appears): the files are checked then, before any key.
  wait_row 3 "enter a save player name?" || give_up "no title screen in round $round"
  check_files
  count_played
  before=$(cat "$text" "$names" | cksum)
  xdotool type --delay 20 "Bob"
  xdotool key Return
  wait_row 19 "0 - end game and go to scoreboard" || give_up "no main screen in round $round"
  if ((round % 5 == 0)); then
    xdotool key 0
    wait_match "^T|enter your name?" || give_up "no name prompt in round $round"
    xdotool type --delay 10 "R$round"
    last_key=Return
  else
    xdotool key 3
    wait_row 1 "==========shop============================================" || give_up "no shop in round $round"
    xdotool key $([[ $((round % 2)) == 0 ]] && echo d || echo f)
    wait_match "put where in portal" || give_up "no portal places in round $round"
    xdotool key q
    wait_row 1 "==========shop============================================" || give_up "no shop in round $round"
    xdotool key space
    wait_row 19 "0 - end game and go to scoreboard" || give_up "no main screen in round $round"
    last_key=8
  fi
  # The last key goes out while the clock to the kill already runs.
  xdotool key "$last_key" &
  sleep "$(printf '0.%04d' $((RANDOM % (${KILL_WINDOW_MS:-8} * 10 + 1))))"
  kill -9 "$app_pid"
  wait $! 2>/dev/null
  wait "$app_pid" 2>/dev/null
  app_pid=
  [[ $(cat "$text" "$names" | cksum) != "$before" ]] && landed=$((landed + 1))
  left=$(leftovers "$app")
  [[ -n $left ]] && caught=$((caught + 1))
  after_kill=$(cat "$text" "$binary" "$names" "$scores" | cksum)
  progress "random_kills.sh: $round of $kills kills done, $problems problems so far ($landed after the new files were in place, $caught with a journal)"
done
progress_clear
# The last kill's next start.
start
round=$((kills + 1))
wait_row 3 "enter a save player name?" || give_up "no title screen after the last kill"
check_files
count_played

echo "kills: $kills; new files in place after the kill: $landed; a journal found after the kill: $caught (played into the files by the next start: $played)"
((restarts)) && echo "(the display went away under the script $restarts times and was started again)"
echo "mixed pairs: $mixed; all problems at the next start (mixed, cut, left over): $problems"
((problems == 0))
