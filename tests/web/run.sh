#!/usr/bin/env bash
# The web tests alone: installs their npm packages (tests/web/node_modules,
# from package-lock.json), builds the window tests' probe in build/ (its
# `decode` reads the canvas's pixels back into the page) and the desktop
# program beside it, builds the web site in build-web/ (scripts/build-web.sh),
# and runs every tests/web/*.test.js in headless Chromium with node's test
# runner, whose closing lines count the tests.
#   tests/web/run.sh [TEST_FILE...]
# JOBS sets the build's parallel jobs (default: the number of cores);
# TQ_WEB_KILLS the kills during saves (default 50), TQ_WEB_KILL_WORKERS the
# browsers sharing them (default 3); TQ_CHROMIUM the browser
# (/usr/bin/chromium). Each wait gives up after TQ_PATIENCE_MS (60000), a
# limit that only catches a hang.
set -uo pipefail
cd "$(dirname "$0")/../.."
jobs=${JOBS:-$(nproc)}
mkdir -p build
log=build/web-tests-setup.log
: >"$log"
say() { echo "=== web tests: $*"; }
run_logged() {
  "$@" >>"$log" 2>&1 && return 0
  local code=$?
  echo "FAILED (exit $code): $*"
  tail -n 30 "$log"
  echo "--- the whole output: $log"
  exit 1
}
say "npm packages"
run_logged npm ci --prefix tests/web --no-audit --no-fund
say "the probe and the desktop program in build/"
[[ -f build/CMakeCache.txt ]] || run_logged cmake -S . -B build -DBUILD_TESTING=ON
run_logged cmake --build build -j"$jobs" --target window_probe tamberlow
say "the web site in build-web/"
if [[ -x scripts/build-web.sh ]]; then
  JOBS=$jobs run_logged scripts/build-web.sh
else
  echo "note: no scripts/build-web.sh: the tests of the game in the browser are skipped"
fi
say "testing"
if (($# == 0)); then set -- tests/web/*.test.js; fi
exec node --test --test-concurrency=1 "$@"
