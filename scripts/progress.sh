# Sourced by the scripts that take long (the two set-up commands, the fuzzers
# and the kill tests of the real program): what they say while they work.
#
#   step LABEL LOG COMMAND...  runs COMMAND with all its output in LOG (its
#                              folder made first) and says so in one line,
#                              "LABEL ... ok (12 s)"; when COMMAND fails, the
#                              line ends "FAILED with exit code N (12 s)"
#                              and LOG's last lines and its path follow.
#                              Returns COMMAND's exit code.
#   stage_start LABEL LOG / stage_end RESULT
#                              the same line around a command the caller runs
#                              itself (with its output in $stage_log), ended
#                              with RESULT and the seconds.
#   (A LOG that cannot be written goes to a folder under TMPDIR, said in a
#   line before the stage's.)
#   show_log_tail LOG          LOG's last lines and its path.
#   progress TEXT              the counts of a long run so far: on a terminal
#                              one line rewritten in place, otherwise a line
#                              at most every PROGRESS_SECONDS (default 5).
#   progress_clear             takes the terminal's line away before other
#                              output (nothing to do off a terminal).
#   ctest_failures LOG         what a contributor needs of a ctest run (with
#                              --output-on-failure) that failed: the output of
#                              every test that did not pass and the lists at
#                              the end, without the lines of the passed ones.
#
# On a terminal a stage's line shows the seconds so far and, for a build or
# a test run, cmake's percentage (the highest so far) or the tests done; a
# label too long for the terminal is cut short, not the figures after it.

progress_tty=0
[[ -t 1 && ${TERM:-dumb} != dumb ]] && progress_tty=1
progress_every=${PROGRESS_SECONDS:-5}
progress_last=
progress_shown=0

# The terminal's width less one, so that a line rewritten in place never wraps.
progress_width() {
  local cols
  cols=$(tput cols 2>/dev/null) || cols=80
  [[ $cols =~ ^[0-9]+$ ]] && ((cols > 20)) || cols=80
  echo $((cols - 1))
}

progress() {
  if ((progress_tty)); then
    printf '\r\033[K%.*s' "$(progress_width)" "$1"
    progress_shown=1
  elif [[ -z $progress_last ]] || ((SECONDS - progress_last >= progress_every)); then
    printf '%s\n' "$1"
    progress_last=$SECONDS
  fi
}

progress_clear() {
  ((progress_shown)) && printf '\r\033[K'
  progress_shown=0
  return 0
}

# What LOG shows of the work done so far: the tests done (and failed) of a
# ctest run, or cmake's percentage of a build.
stage_hint() {
  local done failed percent
  done=$(grep -oE '^ *[0-9]+/[0-9]+ Test ' "$1" 2>/dev/null | tail -n1 | tr -d ' ' | sed 's/Test$//')
  if [[ -n $done ]]; then
    failed=$(grep -E '^ *[0-9]+/[0-9]+ Test ' "$1" | grep '\*\*\*' | grep -vc '\*\*\*Skipped')
    echo ", $done tests done, $failed failed"
    return
  fi
  # cmake builds targets side by side, each line with its own target's
  # percentage: the highest so far, so that the figure never goes back.
  percent=$(grep -oE '^\[ *[0-9]+%\]' "$1" 2>/dev/null | tr -dc '0-9\n' | sort -n | tail -n1)
  [[ -n $percent ]] && echo ", $percent%"
  return 0
}

# stage_line LABEL SHOWN: the line of a stage under way, "LABEL ... SHOWN",
# within the terminal's width: a label too long for it is cut short, never
# the seconds and counts after it.
stage_line() {
  local width tail=" ... $2"
  width=$(progress_width)
  local room=$((width - ${#tail}))
  if ((${#1} > room)); then
    ((room > 3)) && printf '%s...%s' "${1:0:room-3}" "$tail" || printf '%.*s' "$width" "$tail"
  else
    printf '%s%s' "$1" "$tail"
  fi
}

# A log that cannot be written where it belongs (a read-only clone, a
# folder of another user) goes to a folder of this run under TMPDIR instead,
# and a line says where, so that a failing stage is still blamed on itself
# and its log still exists.
stage_log=
progress_spare_logs=
stage_log_path() {
  if mkdir -p "$(dirname "$1")" 2>/dev/null && { : >"$1"; } 2>/dev/null; then
    stage_log=$1
    return
  fi
  if [[ -z $progress_spare_logs ]]; then
    progress_spare_logs=$(mktemp -d "${TMPDIR:-/tmp}/tq-logs-XXXXXX")
  fi
  stage_log=$progress_spare_logs/$(basename "$1")
  : >"$stage_log"
  echo "(cannot write $1: the output of this stage goes to $stage_log)"
}

stage_label=
stage_begun=0
stage_ticker=
stage_start() {
  stage_label=$1
  stage_begun=$SECONDS
  stage_log_path "$2"
  if ((progress_tty)); then
    local log=$stage_log
    # Rewrites the line every second; ends with the script if it is
    # interrupted (a command in the background takes no Ctrl+C).
    (while kill -0 $$ 2>/dev/null; do
       printf '\r\033[K%s' "$(stage_line "$stage_label" "$((SECONDS - stage_begun)) s$(stage_hint "$log")")"
       sleep 1
     done) &
    stage_ticker=$!
  else
    printf '%s ... ' "$stage_label"
  fi
}

stage_end() {
  if [[ -n $stage_ticker ]]; then
    kill "$stage_ticker" 2>/dev/null
    wait "$stage_ticker" 2>/dev/null
    stage_ticker=
    printf '\r\033[K%s\n' "$(stage_line "$stage_label" "$1 ($((SECONDS - stage_begun)) s)")"
    return
  fi
  echo "$1 ($((SECONDS - stage_begun)) s)"
}

show_log_tail() {
  echo "--- the last lines of $1:"
  tail -n "${2:-30}" "$1"
  echo "--- the whole output: $1"
}

step() {
  local label=$1 log=$2 status=0
  shift 2
  stage_start "$label" "$log"
  log=$stage_log
  "$@" >"$log" 2>&1 || status=$?
  if ((status == 0)); then
    stage_end ok
  else
    stage_end "FAILED with exit code $status"
    show_log_tail "$log"
  fi
  return "$status"
}

ctest_failures() {
  awk '
    /^ *Start +[0-9]+: / || /^Test project / { next }
    /^ *[0-9]+\/[0-9]+ Test +#[0-9]+: / && (/ Passed +[0-9.]+ sec$/ || /\*\*\*Skipped/) { next }
    /^Label Time Summary:/ { labels = 1; next }
    labels && /^$/ { labels = 0 }
    labels || /^Total Test time/ { next }
    { print }
  ' "$1" | cat -s
}
