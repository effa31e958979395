#!/usr/bin/env bash
# Installs, builds and runs every test in passes, each in a folder of its
# own: the plain build in build/ (with the window and sound tests), then the
# same tests, window and sound included, built with AddressSanitizer and
# UndefinedBehaviorSanitizer in build-asan/, then with ThreadSanitizer in
# build-tsan/, then the browser build in build-web/, played in headless
# Chromium (tests/web/run.sh). Every tree is configured with testing on (and
# the window), whatever it held before, and a pass that finds no tests fails.
#
#   scripts/test.sh            every pass
#   scripts/test.sh PASS...    those passes only (plain, asan, tsan, web)
#
# Says one line per stage (the package install, and for each pass its
# configuring, building and testing) and keeps each stage's whole output in
# a log of the pass's folder (build/install.log for the install); a stage
# that fails shows the end of its log, and failed tests show their output.
# Ends with one line on every pass; exits with 0 only when all passed.
set -uo pipefail
cd "$(dirname "$0")/.."
source scripts/progress.sh
jobs=$(nproc)
export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1

# The passes, in order: KEY|FOLDER|NAME|CHECK|CMAKE OPTIONS. CHECK, when
# given, is a function run after the build with the folder; it may set
# `runner` (a command the tests run under) or fail the pass. ThreadSanitizer
# builds optimised, as its makers advise: it slows every memory access, and
# without optimisation the file tests' guards against a hang come near.
passes=(
  "plain|build|plain build||-DCMAKE_BUILD_TYPE=RelWithDebInfo"
  "asan|build-asan|sanitizers||-DTQ_SANITIZE=ON -DTQ_WINDOW=ON -DCMAKE_BUILD_TYPE=Debug"
  "tsan|build-tsan|ThreadSanitizer|tsan_can_run|-DTQ_TSAN=ON -DTQ_WINDOW=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo"
  "web|build-web|browser||"
)

# ThreadSanitizer (GCC 12's) cannot lay out its memory when the kernel
# randomises addresses with more bits than it knows (vm.mmap_rnd_bits above
# 28, as on recent kernels): every program then ends at its start with
# "FATAL: ThreadSanitizer: unexpected memory mapping". Then the tests run
# with the randomisation off for them alone (setarch -R), which the program
# inherits; where even that is refused, the pass fails saying what to do.
tsan_can_run() {
  local probe=$1/tq_tests out
  runner=()
  out=$("$probe" --gtest_list_tests 2>&1 >/dev/null) && return 0
  if ! grep -q 'unexpected memory mapping' <<<"$out"; then
    echo "    $probe does not start: $out"
    return 1
  fi
  local bits
  bits=$(cat /proc/sys/vm/mmap_rnd_bits 2>/dev/null || echo "?")
  if setarch "$(uname -m)" -R "$probe" --gtest_list_tests >/dev/null 2>&1; then
    echo "    ThreadSanitizer cannot map its memory with this kernel's address randomisation" \
         "(vm.mmap_rnd_bits=$bits): testing with it off (setarch -R)"
    runner=(setarch "$(uname -m)" -R)
    return 0
  fi
  echo "    ThreadSanitizer cannot map its memory with this kernel's address randomisation" \
       "(vm.mmap_rnd_bits=$bits), and setarch -R is refused here; as root: sysctl -w vm.mmap_rnd_bits=28"
  return 1
}

summary=()
failed=0
runner=()

# The browser pass: tests/web/run.sh builds what it needs (the probe, whose
# decoder reads the canvas back, the desktop program and the site) and runs
# node's test runner, whose closing lines count the tests.
run_web_pass() {
  local number=$1 total=$2 name=$3 dir=$4
  echo "=== test.sh: pass $number of $total, $name, in $dir/"
  mkdir -p "$dir"
  local log=$dir/test.log
  stage_start "    building and testing" "$log"
  log=$stage_log
  JOBS=$jobs tests/web/run.sh >"$log" 2>&1
  local status=$?
  web_count() { sed -n "s/^# $1 \([0-9]*\)$/\1/p" "$log" | tail -n 1; }
  local tests pass fail skipped result
  tests=$(web_count tests) pass=$(web_count pass) fail=$(web_count fail) skipped=$(web_count skipped)
  result="${tests:+$tests tests, ${fail:-0} failed, ${skipped:-0} skipped}"
  result=${result:-no tests run}
  if ((status == 0)) && [[ -n $tests && $tests -gt 0 && ${skipped:-0} -eq 0 ]]; then
    stage_end "$result"
    summary+=("$name: $result")
  else
    stage_end "FAILED ($result)"
    show_log_tail "$log"
    summary+=("$name: FAILED ($result)")
    failed=1
  fi
}
# run_pass NUMBER TOTAL NAME FOLDER CHECK CMAKE_OPTIONS...
run_pass() {
  local number=$1 total=$2 name=$3 dir=$4 check=$5
  shift 5
  echo "=== test.sh: pass $number of $total, $name, in $dir/"
  if ! { step "    configuring" "$dir/configure.log" cmake -S . -B "$dir" -DBUILD_TESTING=ON "$@" &&
         step "    building" "$dir/build.log" cmake --build "$dir" -j"$jobs"; }; then
    summary+=("$name: build failed")
    failed=1
    return
  fi
  runner=()
  if [[ -n $check ]] && ! "$check" "$dir"; then
    summary+=("$name: cannot run its tests here")
    failed=1
    return
  fi
  local log=$dir/test.log
  stage_start "    testing" "$log"
  log=$stage_log
  (cd "$dir" && "${runner[@]}" ctest --output-on-failure --no-tests=error -j"$jobs") >"$log" 2>&1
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

# The passes asked for (all when none is named), checked before anything runs.
chosen=()
for wanted in "${@}"; do
  found=
  for p in "${passes[@]}"; do [[ ${p%%|*} == "$wanted" ]] && { chosen+=("$p"); found=1; }; done
  [[ -n $found ]] || { echo "test.sh: no pass \"$wanted\" (the passes: $(printf '%s ' "${passes[@]%%|*}"))" >&2; exit 2; }
done
((${#chosen[@]})) || chosen=("${passes[@]}")

step "=== test.sh: installing packages" build/install.log ./scripts/install-deps.sh || exit 1
for i in "${!chosen[@]}"; do
  IFS='|' read -r _ dir name check options <<<"${chosen[$i]}"
  read -ra options <<<"$options"
  if [[ ${chosen[$i]%%|*} == web ]]; then
    run_web_pass $((i + 1)) "${#chosen[@]}" "$name" "$dir"
    continue
  fi
  run_pass $((i + 1)) "${#chosen[@]}" "$name" "$dir" "$check" "${options[@]}"
done

line=$(printf '%s; ' "${summary[@]}")
echo "=== test.sh: $( ((failed)) && echo FAILED || echo all passed ): ${line%; }"
exit "$failed"
