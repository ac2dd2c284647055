#!/usr/bin/env bash
# The main window under a real window manager, driven with xdotool as a person would:
#  - a window larger than the screen (scale 1.5 on 1280x800) keeps its top-left corner, and so
#    "-", "×" and the picture buttons, on the screen;
#  - Alt+F4 asks the exit question: Escape keeps the program, Enter ends it;
#  - the window is made once: the browser view that arrives after the first paint does not make
#    the toolkit re-create it (it would vanish, come back and be placed again), whether the views
#    draw in software or through OpenGL.
# Usage: window_manager_test.sh BUILD_DIR
set -euo pipefail
. "$(dirname "$0")/desktop_session.sh"
desktop_session_start "$1"
folder=$(program_folder placement)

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
  (cd "$folder" && exec env "$@" ./xinghe >>"$folder/xinghe.log" 2>&1) &
  program=$!
  pids+=($program)
  main=$(main_window_of "$program") || fail "no main window; see the log: $(tail -n 20 "$folder/xinghe.log")"
  sleep 1
}

# Starts the program with the environment "$@" and prints every id its main window had during
# the first seconds, when the cloud pane's browser view is made.
main_window_ids() {
  (cd "$folder" && exec env "$@" ./xinghe >>"$folder/xinghe.log" 2>&1) &
  local started=$! ids=()
  pids+=($started)
  for _ in $(seq 200); do
    ids+=($(xdotool search --all --onlyvisible --pid "$started" --name '^星河影舱$' 2>/dev/null || true))
    sleep 0.02
  done
  kill "$started"
  wait "$started" 2>/dev/null || true
  printf '%s\n' "${ids[@]}" | sort -u
}

# The window drawing as $1 says, with the environment "${@:2}", is made once.
made_once() {
  echo "The window is made once, drawing in $1"
  local ids
  ids=$(main_window_ids "${@:2}")
  [ -n "$ids" ] || fail "no main window; see the log: $(tail -n 20 "$folder/xinghe.log")"
  [ "$(wc -l <<<"$ids")" -eq 1 ] || fail "the window was made $(wc -l <<<"$ids") times: $(echo $ids)"
}
made_once "software (no graphics device here)" QT_SCALE_FACTOR=1
made_once OpenGL QT_QUICK_BACKEND=rhi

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
ends_within "$program" 10 || fail "OK in the question did not end the program"

echo "All window manager checks passed."
