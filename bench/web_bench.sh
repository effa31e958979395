#!/usr/bin/env bash
# Measures the game in the browser beside the game's window, in one run:
# - the desktop window as bench/window_bench.sh measures it under Xvfb
#   (start to first frame, key to screen; that script runs whole, with its
#   floor and xterm, and its table is printed as it is);
# - the web build in headless Chromium (bench/web_bench.mjs): the bytes a
#   first visit transfers (each file as gzip -9 and brotli -q 11 would send
#   it, and what Chromium reported receiving from a server that compresses),
#   the time from navigation start to the first page (median of LOADS cold
#   loads, default 15, each with a fresh profile), and key to page (KEYS keys,
#   default 40, typed at the name prompt), median and 95th percentile. Each
#   time to the page's drawing (the page's own calls), and to its rendering
#   (the browser's next animation frame, which paints it).
# Prints both side by side with the goals: under 1 MB transferred, the first
# page within 2 times the window's first frame, key to page within 2 times
# the window's key to screen.
#
#   bench/web_bench.sh [BUILD_DIR]   (default: build)
#
# SITE names a built site to measure instead of building one with
# scripts/build-web.sh (build-web/site). FRAMES (default 15) is passed to
# window_bench.sh, with IDLE_SECONDS=10 and PAUSES=1 (its figures of waiting
# and pauses are not compared here). JOBS (default 4) bounds the builds.
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
jobs=${JOBS:-4}
export LOADS=${LOADS:-15} KEYS=${KEYS:-40}
work=$(mktemp -d /tmp/tq-web-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
load() { cut -d' ' -f1-3 /proc/loadavg; }

echo "=== building: the desktop program and its probe in $build, the web site"
{ [[ -f $build/CMakeCache.txt ]] || cmake -S . -B "$build" -DBUILD_TESTING=ON >/dev/null; } &&
  cmake --build "$build" -j"$jobs" --target tamberlow bench_floor window_probe >/dev/null ||
  { echo "web bench: cannot build the desktop program in $build"; exit 2; }
if [[ -z ${SITE:-} ]]; then
  JOBS=$jobs ./scripts/build-web.sh >"$work/build-web.log" 2>&1 ||
    { tail -n 30 "$work/build-web.log"; echo "web bench: scripts/build-web.sh failed"; exit 2; }
fi
site=$(realpath "${SITE:-build-web/site}")
npm ci --prefix tests/web --no-audit --no-fund >"$work/npm.log" 2>&1 ||
  { tail -n 20 "$work/npm.log"; echo "web bench: npm ci in tests/web failed"; exit 2; }

echo "=== the desktop window (bench/window_bench.sh), load average $(load) at the start"
FRAMES=${FRAMES:-15} IDLE_SECONDS=10 PAUSES=1 bench/window_bench.sh "$build" | tee "$work/desktop" ||
  { echo "web bench: bench/window_bench.sh failed"; exit 2; }
desktop_load=$(load)
# The game's column of a row of window_bench.sh's table (its label is the
# first 36 characters).
desktop() { grep "^$1" "$work/desktop" | cut -c37- | awk '{print $1}'; }
d_frame=$(desktop "start to first frame")
d_median=$(desktop "key to screen, median")
d_p95=$(desktop "key to screen, 95th")

echo "=== the web build in headless Chromium ($site), load average $(load) at the start"
TQ_WINDOW_PROBE=$PWD/$build/window_probe node bench/web_bench.mjs "$site" >"$work/web" ||
  { cat "$work/web"; echo "web bench: bench/web_bench.mjs failed"; exit 2; }
web_load=$(load)
web() { awk -v k="$1" '$1 == k {sub(/^[^ ]* /, ""); print}' "$work/web"; }

echo
echo "load average: after the desktop $desktop_load, after the web $web_load ($(nproc) processors)"
echo "files of a first visit (bytes: as stored, gzip -9, brotli -q 11):"
awk '$1 == "file" {printf "  %-24s %10d %10d %10d\n", $2, $3, $4, $5}' "$work/web"
printf '  %-24s %10d %10d %10d\n' total "$(web bytes_raw)" "$(web bytes_gzip)" "$(web bytes_br)"
echo "Chromium received (encodedDataLength, the status-200 responses): $(web received_plain) from a plain" \
  "server, $(web received_compressed) from one that compresses (it asked for $(web accept_encoding))"
echo "not found: $(web not_found)"
echo "time to the first page, where it goes (median ms from navigation start):"
awk '$1 == "mark" {printf "  %-28s %8s\n", $2, $3}' "$work/web"
echo "first page: min $(web first_page_min) ms, max $(web first_page_max) ms;" \
  "from the browser's launch $(web launch_to_first_page_median) ms (median);" \
  "blank frames before it: $(web blank_frames_before_first_page); loads whose first page was not the title: $(web first_page_not_title);" \
  "its drawing calls took $(web first_page_drawing_calls) ms"
echo "keys: delivered to the page (event timestamp to its listener) $(web key_delivery_median) ms median," \
  "$(web key_delivery_p95) ms 95th percentile; lost $(web keys_lost) of $KEYS; echoed $(web keys_echoed);" \
  "a frame's drawing calls $(web key_drawing_calls_median) ms (median);" \
  "frames drawn in 2 s of waiting: $(web frames_while_waiting_2s); the bench's own cost a frame $(web readback_median) ms"
echo "the first key: $(web first_key) ms to the drawing, $(web first_key_painted) ms to the rendering;" \
  "the page's audio (made at the first key) took $(web audio_made_in) ms to make"
echo

ratio() { awk -v w="$1" -v d="$2" 'BEGIN {if (d + 0 > 0 && w != "-") printf "%.2f", w / d; else print "-"}'; }
within() { awk -v r="$1" -v g="$2" 'BEGIN {if (r == "-") print "-"; else print (r + 0 <= g + 0 ? "yes" : "no")}'; }
kb() { awk -v b="$1" 'BEGIN {printf "%.0f kB", b / 1000}'; }
printf '| %s | %s | %s | %s | %s |\n' "" web desktop "web / desktop" "goal met?"
printf '|---|---|---|---|---|\n'
bytes=$(web bytes_br)
printf '| %s | %s | %s | %s | %s |\n' "first visit, brotli (gzip) bytes" "$(kb "$bytes") ($(kb "$(web bytes_gzip)"))" - - \
  "$(awk -v b="$bytes" 'BEGIN {print (b < 1000000 ? "yes" : "no")}') (under 1 MB)"
r=$(ratio "$(web first_page_median)" "$d_frame")
printf '| %s | %s | %s | %s | %s |\n' "first page / first frame, median of $LOADS / ${FRAMES:-15}" \
  "$(web first_page_median) ms" "$d_frame ms" "$r" "$(within "$r" 2) (at most 2)"
r=$(ratio "$(web first_page_painted_median)" "$d_frame")
printf '| %s | %s | %s | %s | %s |\n' "... to the page's rendering (next animation frame)" \
  "$(web first_page_painted_median) ms" "$d_frame ms" "$r" "$(within "$r" 2) (at most 2)"
r=$(ratio "$(web key_median)" "$d_median")
printf '| %s | %s | %s | %s | %s |\n' "key to page / screen, median ($KEYS keys)" \
  "$(web key_median) ms" "$d_median ms" "$r" "$(within "$r" 2) (at most 2)"
r=$(ratio "$(web key_p95)" "$d_p95")
printf '| %s | %s | %s | %s | %s |\n' "key to page / screen, 95th percentile" \
  "$(web key_p95) ms" "$d_p95 ms" "$r" "$(within "$r" 2) (at most 2)"
r=$(ratio "$(web key_painted_median)" "$d_median")
printf '| %s | %s | %s | %s | %s |\n' "key to the page's rendering, median" \
  "$(web key_painted_median) ms" "$d_median ms" "$r" "$(within "$r" 2) (at most 2)"
r=$(ratio "$(web key_painted_p95)" "$d_p95")
printf '| %s | %s | %s | %s | %s |\n' "key to the page's rendering, 95th percentile" \
  "$(web key_painted_p95) ms" "$d_p95 ms" "$r" "$(within "$r" 2) (at most 2)"
