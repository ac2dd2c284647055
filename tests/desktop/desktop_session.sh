# Sourced by the desktop tests: a display of their own with a window manager on it, the demo
# site for every fixed outside host, and helpers to start the program from a folder of its own.
#
#   desktop_session_start BUILD_DIR [tray]
#
# Sets `work` (a temporary folder, removed at exit) and DISPLAY; with "tray" a notification
# area (trayer, its pid in `tray`) runs too. Every process started here is added to `pids` and
# ended at exit.

work=$(mktemp -d)
pids=()
# Ends process $1 and waits (at most 5 s) until it is gone.
end_and_wait() {
  kill "$1" 2>/dev/null || return 0
  for _ in $(seq 50); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done
  kill -KILL "$1" 2>/dev/null || true
}
# The X server is ended last and waited for: a test leaves no display behind when it ends.
desktop_session_cleanup() {
  local pid
  for pid in "${pids[@]}"; do [ "$pid" = "${xserver:-}" ] || kill "$pid" 2>/dev/null || true; done
  [ -z "${xserver:-}" ] || end_and_wait "$xserver"
  rm -rf "$work"
}
trap desktop_session_cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

desktop_session_start() {
  BUILD=$(cd "$1" && pwd)
  . "$(dirname "${BASH_SOURCE[0]}")/../../scripts/demo_site.sh"
  demo_site_start "$BUILD" || fail "the demo site did not start"
  export QTWEBENGINE_CHROMIUM_FLAGS="--disable-gpu --ignore-certificate-errors --host-resolver-rules=\"$demo_host_rules\""
  export QTWEBENGINE_DISABLE_SANDBOX=1
  unset QT_QPA_PLATFORM
  # The program's single-instance socket lands here, where the test can see it.
  export XDG_RUNTIME_DIR="$work/runtime"
  mkdir -m 700 "$XDG_RUNTIME_DIR"
  # What the program remembers stays in the session too, never in the person's data folder.
  export XDG_DATA_HOME="$work/data"

  start_display_with_window_manager ||
    fail "no display with a window manager; openbox said: $(cat "$work/wm.log" 2>/dev/null)"
  if [ "${2:-}" = tray ]; then
    trayer --edge bottom --align right --widthtype pixel --width 100 --heighttype pixel --height 24 \
      >/dev/null 2>&1 &
    tray=$!
    pids+=($tray)
    for _ in $(seq 50); do xdotool search --class trayer >/dev/null 2>&1 && break; sleep 0.1; done
  fi
  sleep 1
}

# Starts Xvfb and openbox, and succeeds once the window manager announces the window activation
# the tests use. Sets DISPLAY and `xserver`.
start_display_with_window_manager() {
  # Xvfb picks a free display number itself, so runs beside other X servers never meet. Without
  # -noreset it resets whenever its last client leaves (xdpyinfo below), refusing whoever
  # connects meanwhile.
  Xvfb -displayfd 3 -noreset -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
  xserver=$!
  pids+=($xserver)
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  [ -s "$work/display" ] || return 1
  export DISPLAY=":$(cat "$work/display")"
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
  openbox >"$work/wm.log" 2>&1 &
  local window_manager=$!
  pids+=($window_manager)
  for _ in $(seq 100); do
    xprop -root _NET_SUPPORTED 2>/dev/null | grep -q '_NET_ACTIVE_WINDOW' && return 0
    kill -0 "$window_manager" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# A copy of the program in a folder of its own, with its configuration and blank page.
program_folder() {
  mkdir -p "$work/$1"
  cp "$BUILD/xinghe" "$BUILD/peizhi.ini" "$BUILD/1.html" "$work/$1/"
  echo "$work/$1"
}

# Starts FOLDER/xinghe in the background and sets `program` to its pid.
start_in() {
  (cd "$1" && exec ./xinghe >>"$1/xinghe.log" 2>&1) &
  program=$!
  pids+=($program)
}

# Waits for a visible main window of process $1 and prints its id. A search can fail when a
# window it walks goes away meanwhile (a tooltip, a browser's helper window): it is asked again.
main_window_of() {
  local found
  for _ in $(seq 300); do
    found=$(xdotool search --all --onlyvisible --pid "$1" --name '^星河影舱$' 2>/dev/null | head -n1 || true)
    if [ -n "$found" ]; then echo "$found"; return 0; fi
    kill -0 "$1" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# True when process $1 ends within $2 seconds; its exit status is left in `ended_status`.
ends_within() {
  for _ in $(seq "$(( $2 * 10 ))"); do
    if ! kill -0 "$1" 2>/dev/null; then
      ended_status=0
      wait "$1" 2>/dev/null || ended_status=$?
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# A session bus and an accessibility bus of our own (at-spi-bus-launcher), for a check that reads
# the program as a screen reader does; the program's AT-SPI bridge is turned on by the caller.
start_accessibility_bus() {
  dbus-daemon --session --fork --nopidfile --print-address=3 --print-pid=4 3>"$work/bus" 4>"$work/bus.pid"
  pids+=($(cat "$work/bus.pid"))
  DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/bus")
  export DBUS_SESSION_BUS_ADDRESS
  /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 50); do
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
      >/dev/null 2>&1 && break
    sleep 0.1
  done
}
