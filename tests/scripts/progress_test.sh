#!/usr/bin/env bash
# What the long scripts say of their stages (scripts/progress.sh), checked
# against a real ctest run: a test that fails shows its output and why, the
# passed ones stay out; a stage that fails keeps its exit code and shows the
# end of its log, which exists even where it could not be written; on a
# terminal the figures of a stage's line never go back nor are cut off.
set -uo pipefail
source "$(dirname "$0")/../../scripts/progress.sh"
work=$(mktemp -d /tmp/tq-progress-XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
check() {  # check WHAT TEXT PATTERN [absent]
  if grep -qE -- "$3" <<<"$2"; then
    [[ ${4:-} == absent ]] && { echo "FAIL: $1: found /$3/ in:"; echo "$2"; failures=$((failures + 1)); }
  else
    [[ ${4:-} == absent ]] || { echo "FAIL: $1: no /$3/ in:"; echo "$2"; failures=$((failures + 1)); }
  fi
  return 0
}

# A ctest run as scripts/test.sh makes it, with a test of each outcome.
mkdir "$work/project"
cat >"$work/project/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(outcomes NONE)
enable_testing()
add_test(NAME passes COMMAND sh -c "echo output of a passed test; exit 0")
add_test(NAME fails COMMAND sh -c "echo why it failed; echo and on stderr >&2; exit 3")
add_test(NAME skips COMMAND sh -c "exit 77")
set_tests_properties(skips PROPERTIES SKIP_RETURN_CODE 77)
add_test(NAME cannot_start COMMAND /nonexistent/program)
CMAKE
cmake -S "$work/project" -B "$work/build" >/dev/null || { echo "FAIL: cannot configure"; exit 1; }
(cd "$work/build" && ctest --output-on-failure --no-tests=error -j4) >"$work/test.log" 2>&1
shown=$(ctest_failures "$work/test.log")
check "the failed test" "$shown" '^ *[0-9]+/4 Test +#2: fails .*\*\*\*Failed'
check "its stdout" "$shown" '^why it failed$'
check "its stderr" "$shown" '^and on stderr$'
check "a test that cannot start" "$shown" 'Unable to find executable: /nonexistent/program'
check "the count" "$shown" '^[0-9]+% tests passed, 2 tests failed out of 4$'
check "the list of failed tests" "$shown" '^\s+2 - fails \(Failed\)$'
check "the passed test" "$shown" 'passes' absent
check "the skipped test's line" "$shown" 'Test +#3: skips' absent
check "the start lines" "$shown" 'Start +[0-9]' absent

# A stage: one line when it works; when it fails, its exit code, the end of
# its log and the log's path.
said=$(step "stage one" "$work/logs/one.log" sh -c 'seq 100; exit 0')
code=$?
check "a stage that works" "$said" '^stage one \.\.\. ok \([0-9]+ s\)$'
[[ $code == 0 && $(wc -l <<<"$said") == 1 && $(wc -l <"$work/logs/one.log") == 100 ]] ||
  { echo "FAIL: a stage that works: exit $code, said \"$said\""; failures=$((failures + 1)); }
said=$(step "stage two" "$work/logs/two.log" sh -c 'seq 100; echo broken >&2; exit 5')
code=$?
check "a stage that fails" "$said" '^stage two \.\.\. FAILED with exit code 5 \([0-9]+ s\)$'
check "the end of its log" "$said" '^broken$'
check "the end of its log" "$said" '^99$'
check "only the end" "$said" '^50$' absent
check "the log's path" "$said" "$work/logs/two.log"
[[ $code == 5 ]] || { echo "FAIL: a stage that fails returned $code, not 5"; failures=$((failures + 1)); }

# A log that cannot be written where it belongs (here under a regular file,
# which even root cannot make a folder in) goes to a folder under TMPDIR: the
# stage is blamed on itself, and the log it names exists and holds its output.
: >"$work/not-a-folder"
said=$(TMPDIR=$work step "stage three" "$work/not-a-folder/three.log" sh -c 'echo the real complaint; exit 4')
code=$?
check "a log moved" "$said" "^\(cannot write $work/not-a-folder/three.log: the output of this stage goes to $work/tq-logs-[^/]+/three.log\)$"
check "the stage blamed" "$said" '^stage three \.\.\. FAILED with exit code 4 '
moved=$(sed -n 's/^--- the whole output: //p' <<<"$said")
[[ $code == 4 && -n $moved && $(cat "$moved" 2>/dev/null) == "the real complaint" ]] ||
  { echo "FAIL: a log moved: exit $code, log \"$moved\" holds \"$(cat "$moved" 2>/dev/null)\""; failures=$((failures + 1)); }

# On a terminal: cmake's percentage never goes back (targets built side by
# side each count their own), and a label too long for the line is cut, not
# the seconds and figures after it. The stage waits until the line showed its
# figure, so that a line that never came cannot pass.
progress_width() { echo 79; }
long="a stage whose label alone is longer than the whole width of the terminal line"
(progress_tty=1; step "$long" "$work/logs/tty.log" \
  sh -c 'echo "[ 98%] Linking"; echo "[ 75%] Building"; n=0
         until grep -q "%" "$0" || [ $n -ge 1200 ]; do sleep 0.1; n=$((n + 1)); done' "$work/tty.txt") >"$work/tty.txt"
lines=$(tr '\r' '\n' <"$work/tty.txt" | sed 's/\x1b\[K//g' | grep -v '^$')
check "the highest percentage" "$lines" '\.\.\. [0-9]+ s, 98%$'
check "a percentage going back" "$lines" '75%' absent
check "a long label cut short" "$lines" '^a stage whose .*\.\.\. \.\.\. [0-9]+ s, 98%$'
too_wide=$(awk 'length > 79' <<<"$lines")
check "lines within the terminal" "$too_wide" '.' absent

# The fuzzers' lines stay within 80 columns, with large figures.
unset -f progress_width
source "$(dirname "$0")/../../scripts/fuzz.sh"
fuzz_lines=$(target_line read_float_at 999999999 3600 99999 99999999 0 "$work/x.log"
             target_line high_scores 999999999 3600 99999 99999999 1 build-libfuzzer/logs/high_scores.log
             progress_text 4 4 4 99999999999 3600 99999)
check "the fuzzers' lines within 80 columns" "$(awk 'length > 80' <<<"$fuzz_lines")" '.' absent
check "a failed target names its log" "$fuzz_lines" 'exit code 1: see build-libfuzzer/logs/high_scores.log$'

((failures == 0)) && echo "PASS"
exit $((failures > 0))
