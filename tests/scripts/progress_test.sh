#!/usr/bin/env bash
# What the long scripts say of their stages (scripts/progress.sh), checked
# against a real ctest run: a test that fails shows its output and why, the
# passed ones stay out; a stage that fails keeps its exit code and shows the
# end of its log.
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

((failures == 0)) && echo "PASS"
exit $((failures > 0))
