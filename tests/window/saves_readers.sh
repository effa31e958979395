#!/usr/bin/env bash
# What the real program reads of a pair that a save, killed between its two
# files, left half written with its journal beside it (and of a pair beside
# a planted record of the game's earlier, never released format), under
# Xvfb, as root and as a second user:
#   tests/window/saves_readers.sh PROBE PROGRAM HELPER [CASE...]
# Cases (each in a fresh folder, "Bob" typed at the title screen, then the
# main screen read):
#   failing-write  the journal cannot be played: every pwrite of the program
#                  fails with EIO (strace's fault injection); the main
#                  screen must show the new save whole, read through it;
#   other-user     a sticky shared folder, the files 0666 of two users, the
#                  journal the first one's: the second user (nobody) must
#                  see the new save whole;
#   old-record     a record of the earlier format planted by another user
#                  names Bob's files: Bob's owner (nobody) must load Bob,
#                  and find both files where they were.
# Exit 0 when all held, 77 when a tool is missing or not root.
set -uo pipefail

probe=$1
program=$2
helper=$3
shift 3
cases=("$@")
((${#cases[@]})) || cases=(failing-write other-user old-record)
wants() { [[ " ${cases[*]} " == *" $1 "* ]]; }

for tool in Xvfb strace setpriv; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
((EUID == 0)) || { echo "SKIP: a second user needs root"; exit 77; }
strace -f -qq -o /dev/null true 2>/dev/null || { echo "SKIP: strace cannot trace here"; exit 77; }

started=$SECONDS
work=$(mktemp -d /tmp/tq-saves-XXXXXX)
chmod 755 "$work"  # the second user reaches the program's folder through it
check="saves readers"
source "$(dirname "$0")/drive_support.sh"

# start_in FOLDER WRAPPER...: the program copied into FOLDER and started
# there through WRAPPER (which keeps the process id: setpriv execs the
# program, strace -D traces it from a grandchild).
start_in() {
  local folder=$1; shift
  cp "$program" "$folder/"
  chmod 755 "$folder/$(basename "$program")"
  mkdir -p "$work/cwd" && chmod 755 "$work/cwd"
  (cd "$work/cwd" && LD_PRELOAD=${TQ_PROGRAM_PRELOAD:-${LD_PRELOAD:-}} exec "$@" "$folder/$(basename "$program")" \
    >"$work/out.txt" 2>"$work/err.txt") &
  app_pid=$!
  drv window "$app_pid" || fail "no window appeared ($answer)"
  window=$answer
}

# load_bob: types Bob at the title screen and waits for the main screen.
main_drawn() { [[ ${R[19]} == "0 - end game and go to scoreboard" && -z ${R[20]} ]]; }
load_bob() {
  wait_row 3 "enter a save player name?"
  caps_off
  type_text "Bob"
  keys Return
  wait_for main_drawn || fail "no main screen: row 19 is \"${R[19]}\""
}

# expect_character SPELL COST BLESSINGS: the main screen shows spell 1 and
# the blessings of one save, whole.
expect_character() {
  [[ ${R[6]} == "spell 1:$1|type:attacking needs: $2 MP" ]] ||
    fail "spell 1 reads \"${R[6]}\", expected $1 costing $2 (the text file and the binary file of one save)"
  [[ ${R[11]} == "4 - level up | total blessings $3" ]] ||
    fail "row 11 reads \"${R[11]}\", expected $3 blessings"
}

# end_program: the window closed, the program ended.
end_program() {
  close_window
  local until=$((SECONDS + patience))
  while kill -0 "$app_pid" 2>/dev/null && ((SECONDS < until)); do sleep 0.05; done
  kill -0 "$app_pid" 2>/dev/null && fail "the program did not end"
  wait "$app_pid" 2>/dev/null
  app_pid=
}

fresh_folder() {
  local d
  d=$(mktemp -d "$work/app-XXXXXX")
  echo "$d"
}

as_nobody=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
journal_of_bob() { find "$1" -maxdepth 1 -name '.tq-*.journal' | head -n1; }

start_display

step=failing-write
wants $step && {
app=$(fresh_folder)
"$helper" half "$app" || fail "the helper could not lay out the half save"
[[ -n $(journal_of_bob "$app") ]] || fail "the helper left no journal"
start_in "$app" strace -D -f -qq -o /dev/null -e trace=pwrite64 -e inject=pwrite64:error=EIO
load_bob
expect_character NEWSPELL 77 42
end_program
echo "failing-write: the main screen shows the new save, read through its journal"
}

step=other-user
wants $step && {
app=$(fresh_folder)
"$helper" half "$app" || fail "the helper could not lay out the half save"
chmod 1777 "$app"
chmod 666 "$app/Bob qmk save a.dat" "$app/Bob qmk save b.dat"
chown nobody:nogroup "$app/Bob qmk save b.dat"
chmod 644 "$(journal_of_bob "$app")"  # as the game makes it beside files all may read
start_in "$app" "${as_nobody[@]}"
load_bob
expect_character NEWSPELL 77 42
end_program
echo "other-user: a second user sees the first one's save whole"
}

step=old-record
wants $step && {
app=$(fresh_folder)
"$helper" pair "$app" old || fail "the helper could not lay out the pair"
chmod 1777 "$app"
chown nobody:nogroup "$app/Bob qmk save a.dat" "$app/Bob qmk save b.dat"
printf 'tamberlow commit 2\n.tq-staged-1.tmp\0Bob qmk save a.dat\0.tq-staged-2.tmp\0.tq-staged-3.tmp\0Bob qmk save a.dat\0\0.tq-staged-4.tmp\0Bob qmk save b.dat\0\0end\n' \
  >"$app/.tq-commit-1.rec"
start_in "$app" "${as_nobody[@]}"
load_bob
expect_character OLDSPELL 11 7
end_program
[[ -f "$app/Bob qmk save a.dat" && -f "$app/Bob qmk save b.dat" ]] || fail "Bob's files are gone"
echo "old-record: the planted record touched nothing"
}

echo "${cases[*]}: held in $((SECONDS - started)) s"
