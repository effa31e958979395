#!/usr/bin/env bash
# Installs, builds and runs every test in two passes: the plain build in
# build/ (with the window and sound tests), then the same tests, window and
# sound included, built with AddressSanitizer and UndefinedBehaviorSanitizer
# in build-asan/. Both trees are configured with testing on (and the
# window), whatever they held before, and a pass that finds no tests fails.
# Says one line per stage (the package install, and for each pass its
# configuring, building and testing) and keeps each stage's whole output in
# a log of the pass's folder (build/install.log for the install); a stage
# that fails shows the end of its log, and failed tests show their output.
# Ends with one line on both passes; exits with 0 only when both passed.
set -uo pipefail
cd "$(dirname "$0")/.."
source scripts/progress.sh
step "=== test.sh: installing packages" build/install.log ./scripts/install-deps.sh || exit 1
jobs=$(nproc)
export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1

summary=()
failed=0
# run_pass NUMBER NAME FOLDER CMAKE_OPTIONS...
run_pass() {
  local number=$1 name=$2 dir=$3
  shift 3
  echo "=== test.sh: pass $number of 2, $name, in $dir/"
  if ! { step "    configuring" "$dir/configure.log" cmake -S . -B "$dir" -DBUILD_TESTING=ON "$@" &&
         step "    building" "$dir/build.log" cmake --build "$dir" -j"$jobs"; }; then
    summary+=("$name: build failed")
    failed=1
    return
  fi
  local log=$dir/test.log
  stage_start "    testing" "$log"
  (cd "$dir" && ctest --output-on-failure --no-tests=error -j"$jobs") >"$log" 2>&1
  local status=$?
  local counts skipped
  counts=$(sed -n 's/^[0-9]*% tests passed, \([0-9]*\) tests\{0,1\} failed out of \([0-9]*\)$/\2 tests, \1 failed/p' "$log")
  skipped=$(grep -c '(Skipped)$' "$log")
  local result="${counts:-no tests run}"
  [[ -n $counts ]] && result+=", $skipped skipped"
  if ((status == 0)); then
    stage_end "$result"
    summary+=("$name: $result")
  else
    stage_end "FAILED ($result)"
    if [[ -n $counts ]]; then
      ctest_failures "$log"
      echo "--- the whole output: $log"
    else
      show_log_tail "$log"
    fi
    summary+=("$name: FAILED ($result)")
    failed=1
  fi
}

run_pass 1 plain build -DCMAKE_BUILD_TYPE=RelWithDebInfo
run_pass 2 sanitizers build-asan -DTQ_SANITIZE=ON -DTQ_WINDOW=ON -DCMAKE_BUILD_TYPE=Debug

line=$(printf '%s; ' "${summary[@]}")
echo "=== test.sh: $( ((failed)) && echo FAILED || echo all passed ): ${line%; }"
exit "$failed"
