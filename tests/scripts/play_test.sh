#!/usr/bin/env bash
# What scripts/play.sh says before it builds anything, in a copy of the
# scripts whose package install only notes that it ran: without a display,
# and with a game/ folder it may not write to, it stops at once and says
# what to do; a stage whose log cannot be written in the clone (a read-only
# clone) is blamed on itself, with a log that exists.
set -uo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d /tmp/tq-play-XXXXXX)
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT
failures=0
check() {  # check WHAT TEXT PATTERN [absent]
  if grep -qE -- "$3" <<<"$2"; then
    [[ ${4:-} == absent ]] && { echo "FAIL: $1: found /$3/ in:"; echo "$2"; failures=$((failures + 1)); }
  else
    [[ ${4:-} == absent ]] || { echo "FAIL: $1: no /$3/ in:"; echo "$2"; failures=$((failures + 1)); }
  fi
  return 0
}

# project NAME: a copy of the scripts in $work/NAME; its install-deps.sh
# writes "installed" in $work/NAME.ran.
project() {
  mkdir -p "$work/$1/scripts"
  cp "$here/scripts/play.sh" "$here/scripts/progress.sh" "$work/$1/scripts/"
  printf '#!/bin/sh\necho installed >"%s"\n' "$work/$1.ran" >"$work/$1/scripts/install-deps.sh"
  chmod +x "$work/$1/scripts/install-deps.sh"
}

# No display: said before any stage.
project nodisplay
said=$(env -u DISPLAY TMPDIR="$work" bash "$work/nodisplay/scripts/play.sh" 2>&1)
code=$?
check "no display" "$said" '^play.sh: no display \(DISPLAY is not set\)'
check "what to do" "$said" 'DISPLAY=:0 \./scripts/play\.sh'
check "no stage without a display" "$said" 'installing packages' absent
[[ $code != 0 && ! -e $work/nodisplay.ran ]] ||
  { echo "FAIL: no display: exit $code, install ran: $(cat "$work/nodisplay.ran" 2>/dev/null)"; failures=$((failures + 1)); }

# game/ not writable: a file in its place (which root cannot write into
# either), and, run as another user, a folder of root's.
expect_game_refused() {  # WHAT OUTPUT CODE PROJECT
  check "$1" "$2" "^play.sh: cannot write to game/ in "
  check "$1: what to do" "$2" '^  chown -R "[a-z]+" game\) or run play.sh from a copy you may write to\.$'
  check "$1: no stage" "$2" 'installing packages' absent
  check "$1: no raw error" "$2" '^(cp|mkdir|mktemp):' absent
  [[ $3 != 0 && ! -e $work/$4.ran ]] ||
    { echo "FAIL: $1: exit $3, install ran: $(cat "$work/$4.ran" 2>/dev/null)"; failures=$((failures + 1)); }
}
project gamefile
: >"$work/gamefile/game"
said=$(DISPLAY=:0 TMPDIR="$work" bash "$work/gamefile/scripts/play.sh" 2>&1)
expect_game_refused "game/ a file" "$said" $? gamefile
if ((EUID == 0)) && command -v setpriv >/dev/null; then
  project readonly
  mkdir "$work/readonly/game"
  chmod 755 "$work" && chmod -R a+rX "$work/readonly"
  said=$(DISPLAY=:0 TMPDIR="$work" setpriv --reuid=nobody --regid=nogroup --clear-groups \
         bash "$work/readonly/scripts/play.sh" 2>&1)
  expect_game_refused "a clone of another user" "$said" $? readonly
fi

# The clone's build-play/ cannot be made (a file in its place, which root
# cannot write into either), game/ can: the install goes on with its log
# under TMPDIR, and the configuring that cannot make its folder is blamed,
# with a log that exists and says why.
project nobuild
: >"$work/nobuild/build-play"
mkdir "$work/spare"
said=$(DISPLAY=:0 TMPDIR="$work/spare" bash "$work/nobuild/scripts/play.sh" 2>&1)
code=$?
check "the log moved" "$said" "^\(cannot write build-play/install.log: the output of this stage goes to $work/spare/tq-logs-[^/]+/install.log\)$"
check "the install passed" "$said" '^play.sh: installing packages \.\.\. ok '
check "the configuring blamed" "$said" '^play.sh: configuring \.\.\. FAILED with exit code [0-9]+ '
log=$(sed -n 's/^--- the whole output: //p' <<<"$said")
[[ $code != 0 && -s $log && $log == "$work/spare/"* ]] ||
  { echo "FAIL: the configuring's log: exit $code, log \"$log\""; failures=$((failures + 1)); }

((failures == 0)) && echo "PASS"
exit $((failures > 0))
