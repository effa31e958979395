#!/usr/bin/env bash
# Measures the real program in a virtual X display (Xvfb), with xterm running
# `cat` as the reference: time from start to the first frame, key-to-screen
# latency (typing at the title screen's name prompt, 40 keys), CPU use while
# it waits for a key over 30 seconds, and its resident memory after the
# first 10 of them.
#
#   bench/window_bench.sh [BUILD_DIR]      (default: build; needs tamberlow
#                                           and window_probe built there)
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
program=$build/tamberlow
probe=$build/window_probe
idle_seconds=${IDLE_SECONDS:-30}
(( idle_seconds >= 10 )) || idle_seconds=10
[[ -x $program && -x $probe ]] || { echo "build tamberlow and window_probe in $build first"; exit 2; }
for tool in Xvfb xterm; do command -v $tool >/dev/null || { echo "$tool is not installed"; exit 2; }; done

work=$(mktemp -d /tmp/tq-bench-XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; wait "$p" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.05; done
export DISPLAY=":$(head -n1 "$work/display")"
export ALSOFT_DRIVERS=null
cp "$program" "$work/"

# CPU time (ms) that process PID has used, all its threads together.
cpu_ms() {
  local total=0 t
  for t in /proc/"$1"/task/*/schedstat; do total=$((total + $(cut -d' ' -f1 "$t"))); done
  echo $((total / 1000000))
}

stats() {
  sort -n | awk '{v[NR]=$1; s+=$1} END {p=int(NR*0.95); if (p<NR*0.95) p++;
    if (NR) printf "median %.1f ms, 95th percentile %.1f ms, mean %.1f ms, max %.1f ms (%d samples)",
                   v[int((NR+1)/2)], v[p], s/NR, v[NR], NR}'
}

# measure NAME WINDOW_NAME COMMAND...: starts the command, then measures.
measure() {
  local label=$1 name=$2; shift 2
  local frames=()
  for _ in 1 2 3; do
    local start
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1 &
    local pid=$!
    frames+=("$("$probe" first-frame "$name" "$start")")
    kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
    sleep 0.3
  done
  "$@" >/dev/null 2>&1 &
  local pid=$!
  pids+=("$pid")
  "$probe" first-frame "$name" "$(date +%s%N)" >/dev/null
  sleep 1
  local latencies
  latencies=$("$probe" latency "$name" 40)
  sleep 2
  local before after rss
  before=$(cpu_ms "$pid")
  sleep 10
  rss=$(awk '/^VmRSS/ {print $2, $3}' /proc/"$pid"/status)
  sleep $((idle_seconds - 10))
  after=$(cpu_ms "$pid")
  kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
  echo "$label"
  echo "  start to first frame: $(printf '%s\n' "${frames[@]}" | stats)"
  echo "  key to screen:        $(echo "$latencies" | stats)"
  echo "  CPU while waiting:    $((after - before)) ms in ${idle_seconds} s" \
       "($(awk -v c=$((after - before)) -v s="$idle_seconds" 'BEGIN {printf "%.3f", c / (s * 10)}') % of one core)"
  echo "  resident memory after 10 s waiting: $rss"
}

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) processors"
measure "tamberlow (title screen, name prompt)" Untitled "$work/$(basename "$program")"
measure "xterm running cat (reference)" xterm xterm -T xterm -geometry 80x25 -e cat
