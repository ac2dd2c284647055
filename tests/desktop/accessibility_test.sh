#!/usr/bin/env bash
# The program as a screen reader meets it: a session bus and an accessibility bus of our own
# (at-spi-bus-launcher), the program on Xvfb with Qt's AT-SPI bridge on, and
# accessibility_check.py reading the tree of the running program.
# Usage: accessibility_test.sh BUILD_DIR
set -euo pipefail
. "$(dirname "$0")/desktop_session.sh"
desktop_session_start "$1"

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

export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1
folder=$(program_folder a11y)
start_in "$folder"
main_window_of "$program" >/dev/null || fail "no main window; log: $(tail -n 20 "$folder/xinghe.log")"
timeout 180 /usr/bin/python3 "$(dirname "$0")/accessibility_check.py" "$program" || \
  fail "see above; the program's log: $(tail -n 5 "$folder/xinghe.log")"
