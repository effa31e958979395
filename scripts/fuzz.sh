#!/usr/bin/env bash
# Builds the fuzz targets (fuzz/, clang with libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for a number of seconds on a
# working corpus seeded from tests/fuzz_corpus/<target>/.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]   run (default 60 s, all targets)
#   scripts/fuzz.sh --merge [TARGET...]     minimise the working corpus into
#                                           tests/fuzz_corpus/<target>/ (the
#                                           hand-made seed-* files stay, and
#                                           a smallest set of inputs of at
#                                           most 4 KB that reaches every
#                                           branch reached is added to them)
# Environment: FUZZ_JOBS targets at once (default 1), FUZZ_BUILD build folder
# (default build-libfuzzer), CC/CXX a clang of version 15 or later.
# Says one line per stage (installing clang, configuring, building), with
# the stage's whole output in $build/logs/, and while the targets run, how
# many are done and failed, every few seconds.

# The lines it prints, each within 80 columns.
# target_line TARGET RUNS SECONDS FILES BYTES STATUS LOG: one target's result.
target_line() {
  printf '%-13s %9s runs %5s s  corpus %5d files %8d bytes  %s\n' "$1" "$2" "$3" "$4" "$5" \
    "$( (($6 == 0)) && echo ok || echo FAILED)"
  (($6 == 0)) || echo "  exit code $6: see $7"
}
# progress_text DONE TARGETS FAILED INPUTS SECONDS_EACH SECONDS_SO_FAR
progress_text() {
  echo "fuzz.sh: $1 of $2 done, $3 failed, $4 inputs, $5 s each, $6 s so far"
}
# Sourced (by its test), it defines the above and stops here.
[[ ${BASH_SOURCE[0]} == "$0" ]] || return 0

set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/progress.sh
root=$PWD
all_targets=(read_field read_float_at save_load high_scores)
build=${FUZZ_BUILD:-build-libfuzzer}
jobs=${FUZZ_JOBS:-1}

merge=0
seconds=60
if [[ ${1:-} == --merge ]]; then
  merge=1
  shift
elif [[ ${1:-} =~ ^[0-9]+$ ]]; then
  seconds=$1
  shift
fi
targets=("$@")
((${#targets[@]})) || targets=("${all_targets[@]}")

# std::source_location needs clang 15 or later: Debian 12's clang-16 (about
# 280 MB installed), installed here when it is missing.
install_clang() {
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq && apt-get install -y -qq --no-install-recommends clang-16 libclang-rt-16-dev
}
if [[ -z ${CXX:-} ]] && ! command -v clang++-16 >/dev/null && ((EUID == 0)); then
  step "fuzz.sh: installing clang-16 (about 46 MB to download)" \
    "$build/logs/install.log" install_clang || exit
fi
if [[ -z ${CXX:-} ]]; then
  for c in clang++ clang++-19 clang++-18 clang++-17 clang++-16 clang++-15; do
    if command -v "$c" >/dev/null && (($("$c" -dumpversion | cut -d. -f1) >= 15)); then
      CXX=$c
      break
    fi
  done
  [[ -n ${CXX:-} ]] || { echo "fuzz.sh: no clang++ of version 15 or later (install clang-16 libclang-rt-16-dev)" >&2; exit 1; }
fi
export CXX CC=${CC:-${CXX/clang++/clang}}

step "fuzz.sh: configuring with $CXX" "$build/logs/configure.log" \
  cmake -S fuzz -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo || exit
step "fuzz.sh: building" "$build/logs/build.log" cmake --build "$build" -j"$(nproc)" || exit
mkdir -p "$build/corpus" "$build/logs" "$build/artifacts"

seed_corpus() {
  local t=$1
  mkdir -p "$build/corpus/$t"
  cp -n "tests/fuzz_corpus/$t"/* "$build/corpus/$t"/ 2>/dev/null || true
}

if ((merge)); then
  for t in "${targets[@]}"; do
    seed_corpus "$t"
    out="$build/merged/$t"
    rm -rf "$out" && mkdir -p "$out"
    cp "tests/fuzz_corpus/$t"/seed-* "$out"/
    "$build/fuzz_$t" -set_cover_merge=1 -use_counters=0 -max_len=4096 -timeout=10 "$out" "$build/corpus/$t" \
      >"$build/logs/$t-merge.log" 2>&1
    find "tests/fuzz_corpus/$t" -type f ! -name 'seed-*' -delete
    find "$out" -type f ! -name 'seed-*' -exec cp {} "tests/fuzz_corpus/$t"/ \;
    printf '%-14s %4d files, %6d bytes in tests/fuzz_corpus/%s\n' "$t" \
      "$(find "tests/fuzz_corpus/$t" -type f | wc -l)" "$(cat "tests/fuzz_corpus/$t"/* | wc -c)" "$t"
  done
  exit 0
fi

run_one() {
  local t=$1 status=0
  local log="$build/logs/$t.log"
  seed_corpus "$t"
  rm -f "$build/artifacts/$t"-*
  "$build/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192 \
    -artifact_prefix="$root/$build/artifacts/$t-" "$build/corpus/$t" >"$log" 2>&1 || status=$?
  echo "$status" >"$build/logs/$t.status"
  local runs time
  runs=$(sed -n 's/^Done \([0-9]*\) runs in \([0-9]*\) second.*/\1/p' "$log")
  time=$(sed -n 's/^Done \([0-9]*\) runs in \([0-9]*\) second.*/\2/p' "$log")
  # One write, that takes away a progress line on a terminal first.
  local clear=
  ((progress_tty)) && clear=$'\r\033[K'
  printf '%s%s\n' "$clear" "$(target_line "$t" "${runs:-?}" "${time:-?}" "$(find "$build/corpus/$t" -type f | wc -l)" \
    "$(cat "$build/corpus/$t"/* | wc -c)" "$status" "$log")"
}

# The targets done and failed so far, and the inputs run.
fuzz_progress() {
  local t s finished=0 bad=0 runs=0 n
  for t in "${targets[@]}"; do
    n=$(grep -oE '^(#|Done )[0-9]+' "$build/logs/$t.log" 2>/dev/null | tail -n1 | tr -dc 0-9) || n=0
    runs=$((runs + ${n:-0}))
    s=$(cat "$build/logs/$t.status" 2>/dev/null) && [[ -n $s ]] || continue
    finished=$((finished + 1))
    [[ $s == 0 ]] || bad=$((bad + 1))
  done
  progress "$(progress_text "$finished" "${#targets[@]}" "$bad" "$runs" "$seconds" "$((SECONDS - began))")"
}
for t in "${targets[@]}"; do rm -f "$build/logs/$t.status" "$build/logs/$t.log"; done
began=$SECONDS
for t in "${targets[@]}"; do
  while (($(jobs -rp | wc -l) >= jobs)); do fuzz_progress; sleep 1; done
  run_one "$t" &
done
while [[ -n $(jobs -rp) ]]; do fuzz_progress; sleep 1; done
wait
progress_clear
failed=0
for t in "${targets[@]}"; do
  [[ $(cat "$build/logs/$t.status" 2>/dev/null) == 0 ]] || failed=1
done
ls "$build/artifacts" | sed 's/^/artifact: /'
exit "$failed"
