#!/usr/bin/env bash
# Start-up time and resting memory of the program against two bare Qt Widgets programs that
# show one empty 960x622 window (bench_startup_bare): one with no browser view, one with one
# browser view. All three are measured side by side in one run. Prints the figures and the
# ratios; targets: first paint at most 1.5x the bare window without a browser and at most 0.6x
# the one with a browser (the program paints before its browser engine starts), resting memory
# at most 1.2x the bare window with a browser.
#
#   bench/bench_startup.sh [BUILD_DIR]      (default: build)
#
# Time: hyperfine runs each program to the first paint of its window
# (XINGHE_EXIT_AT_FIRST_PAINT makes both end there). Both bare programs start OpenGL, as any
# program with the browser component does; the program starts none on a machine without a
# graphics device (player/rendering.h), so it is also timed drawing through OpenGL
# (QT_QUICK_BACKEND=rhi), as it would with a device. Memory: each program is left at rest for
# a few seconds, then the resident memory (RSS, and PSS which counts shared pages once) of
# the program and every process it started is summed from /proc.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
program="$BUILD/xinghe"
bare="$BUILD/bench/bench_startup_bare"
runs=${XINGHE_BENCH_RUNS:-10}
rest_seconds=${XINGHE_BENCH_REST:-8}
for f in "$program" "$bare" "$BUILD/xinghe-demo-site"; do
  [ -x "$f" ] || { echo "bench_startup: $f is missing; build first" >&2; exit 2; }
done

pids=()
folder=$(mktemp -d)
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$folder"
}
trap cleanup EXIT

# The program from a folder of its own: a copy running from build/ (./run.sh) is another
# program and neither answers the other's start.
cp "$program" "$BUILD/peizhi.ini" "$BUILD/1.html" "$folder/"
program="$folder/xinghe"
# Its memory too: every start finds the same small database, and the person's stays untouched.
export XDG_DATA_HOME="$folder/data"

# A display of our own unless there is one, so both programs paint for real.
if [ -z "${DISPLAY:-}" ]; then
  for n in $(seq 140 180); do
    if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then export DISPLAY=":$n"; break; fi
  done
  Xvfb "$DISPLAY" -noreset -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
fi
if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
export QTWEBENGINE_CHROMIUM_FLAGS="--disable-gpu"

# The demo site answers the program's version check, so the program rests as it would.
. scripts/demo_site.sh
demo_site_start "$BUILD" || { echo "bench_startup: the demo site did not start" >&2; exit 2; }

echo "== start to first paint ($runs runs each)"
csv=$(mktemp)
XINGHE_EXIT_AT_FIRST_PAINT=1 hyperfine --warmup 2 --runs "$runs" --style basic --export-csv "$csv" \
  -n widgets "$bare --no-browser" -n bare "$bare" -n xinghe "$program" \
  -n xinghe-opengl "env QT_QUICK_BACKEND=rhi $program"
widgets_mean=$(awk -F, '$1=="widgets"{print $2}' "$csv")
bare_mean=$(awk -F, '$1=="bare"{print $2}' "$csv")
program_mean=$(awk -F, '$1=="xinghe"{print $2}' "$csv")
opengl_mean=$(awk -F, '$1=="xinghe-opengl"{print $2}' "$csv")
rm -f "$csv"

# The kB of RSS and of PSS of a process and all of its descendants.
tree_memory() {
  local root=$1 all=($1) frontier=($1) next pid
  while [ ${#frontier[@]} -gt 0 ]; do
    next=()
    for pid in "${frontier[@]}"; do
      for child in $(cat /proc/"$pid"/task/*/children 2>/dev/null); do next+=("$child"); done
    done
    all+=("${next[@]}")
    frontier=("${next[@]}")
  done
  local rss=0 pss=0 r p
  for pid in "${all[@]}"; do
    r=$(awk '/^Rss:/{print $2}' /proc/"$pid"/smaps_rollup 2>/dev/null || echo 0)
    p=$(awk '/^Pss:/{print $2}' /proc/"$pid"/smaps_rollup 2>/dev/null || echo 0)
    rss=$((rss + ${r:-0}))
    pss=$((pss + ${p:-0}))
  done
  echo "$rss $pss ${#all[@]}"
}

measure_rest() {
  "$1" >/dev/null 2>&1 &
  local pid=$!
  sleep "$rest_seconds"
  tree_memory "$pid"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  sleep 1
}

echo "== resident memory at rest after ${rest_seconds} s (all processes)"
read -r bare_rss bare_pss bare_count < <(measure_rest "$bare")
read -r program_rss program_pss program_count < <(measure_rest "$program")
printf '  bare:   RSS %6d kB  PSS %6d kB  (%d processes)\n' "$bare_rss" "$bare_pss" "$bare_count"
printf '  xinghe: RSS %6d kB  PSS %6d kB  (%d processes)\n' "$program_rss" "$program_pss" "$program_count"

echo "== ratios"
awk -v p="$program_mean" -v b="$widgets_mean" \
  'BEGIN{printf "  first paint vs bare window, no browser:  %.3f s vs %.3f s = %.2fx (target <= 1.5x)\n", p, b, p/b}'
awk -v p="$program_mean" -v b="$bare_mean" \
  'BEGIN{printf "  first paint vs bare window with browser: %.3f s vs %.3f s = %.2fx (target <= 0.6x)\n", p, b, p/b}'
awk -v p="$opengl_mean" -v b="$widgets_mean" -v c="$bare_mean" \
  'BEGIN{printf "  (the program drawing through OpenGL, as with a graphics device: %.3f s = %.2fx and %.2fx)\n", p, p/b, p/c}'
awk -v p="$program_rss" -v b="$bare_rss" \
  'BEGIN{printf "  resident memory (RSS) vs bare window with browser: %.2fx (target <= 1.2x)\n", p/b}'
awk -v p="$program_pss" -v b="$bare_pss" \
  'BEGIN{printf "  resident memory (PSS) vs bare window with browser: %.2fx\n", p/b}'
