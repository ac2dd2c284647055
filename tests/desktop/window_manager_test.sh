#!/usr/bin/env bash
# The main window under a real window manager, driven with xdotool as a person would:
#  - a window larger than the screen (scale 1.5 on 1280x800) keeps its top-left corner, and so
#    "-", "×" and the picture buttons, on the screen;
#  - Alt+F4 asks the exit question: Escape keeps the program, Enter ends it.
# Usage: window_manager_test.sh BUILD_DIR
set -euo pipefail
BUILD=$(cd "$1" && pwd)
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# The program in a folder of its own, with its configuration and blank page beside it.
cp "$BUILD/xinghe" "$BUILD/peizhi.ini" "$BUILD/1.html" "$work/"

# The demo site answers the version check; every fixed host goes there, nothing leaves.
. "$(dirname "$0")/../../scripts/demo_site.sh"
demo_site_start "$BUILD" || fail "the demo site did not start"
export QTWEBENGINE_CHROMIUM_FLAGS="--disable-gpu --ignore-certificate-errors --host-resolver-rules=\"$demo_host_rules\""
export QTWEBENGINE_DISABLE_SANDBOX=1
unset QT_QPA_PLATFORM

# A display of our own with openbox on it; Xvfb picks a free display number itself, so runs
# beside other X servers never meet.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(cat "$work/display")"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
openbox >/dev/null 2>&1 &
pids+=($!)
sleep 1

# Waits for a visible window titled exactly $1 and prints its id. A search can fail when a
# window it walks goes away meanwhile (a tooltip, a browser's helper window): it is asked again.
window_named() {
  local found
  for _ in $(seq 300); do
    found=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1 || true)
    if [ -n "$found" ]; then echo "$found"; return 0; fi
    sleep 0.1
  done
  return 1
}
position_of() {
  xdotool getwindowgeometry "$1" | sed -n 's/.*Position: \([-0-9]*\),\([-0-9]*\).*/\1 \2/p'
}
start_program() {
  (cd "$work" && exec env "$@" ./xinghe >>"$work/xinghe.log" 2>&1) &
  program=$!
  pids+=($program)
  main=$(window_named "星河影舱") || fail "no main window; see the log: $(tail -n 20 "$work/xinghe.log")"
  [ -n "$main" ] || fail "no main window"
  sleep 1
}
ended_within() {
  for _ in $(seq "$(( $1 * 10 ))"); do kill -0 "$program" 2>/dev/null || return 0; sleep 0.1; done
  return 1
}

echo "A window larger than the screen keeps its top edge on it"
start_program QT_SCALE_FACTOR=1.5
read -r x y < <(position_of "$main")
echo "  placed at $x,$y"
[ "$x" -ge 0 ] && [ "$y" -ge 0 ] || fail "placed at $x,$y: the strip is off the screen"
kill "$program"
wait "$program" 2>/dev/null || true

echo "A window that fits is centred"
start_program QT_SCALE_FACTOR=1
read -r x y < <(position_of "$main")
echo "  placed at $x,$y"
[ "$x" -eq $(( (1280 - 960) / 2 )) ] && [ "$y" -eq $(( (800 - 622) / 2 )) ] || fail "not centred: $x,$y"

echo "Alt+F4 asks; Escape keeps the program"
xdotool windowactivate --sync "$main"
xdotool key alt+F4
box=$(window_named "信息：") || true
[ -n "$box" ] || fail "Alt+F4 asked nothing"
kill -0 "$program" 2>/dev/null || fail "the program ended without asking"
xdotool windowactivate --sync "$box"
xdotool key Escape
sleep 1
kill -0 "$program" 2>/dev/null || fail "Escape in the question ended the program"
xdotool search --onlyvisible --name '^星河影舱$' >/dev/null || fail "the window went away on Escape"

echo "Alt+F4 asks; Enter ends the program"
xdotool windowactivate --sync "$main"
xdotool key alt+F4
box=$(window_named "信息：") || true
[ -n "$box" ] || fail "the second Alt+F4 asked nothing"
xdotool windowactivate --sync "$box"
xdotool key Return
ended_within 10 || fail "OK in the question did not end the program"

echo "All window manager checks passed."
