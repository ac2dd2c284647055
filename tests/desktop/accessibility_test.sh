#!/usr/bin/env bash
# The program as a screen reader meets it: a session bus and an accessibility bus of our own
# (at-spi-bus-launcher), the program on Xvfb with Qt's AT-SPI bridge on, and
# accessibility_check.py reading the tree of the running program.
# Usage: accessibility_test.sh BUILD_DIR
set -euo pipefail
. "$(dirname "$0")/desktop_session.sh"
desktop_session_start "$1"

start_accessibility_bus

export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1
folder=$(program_folder a11y)
start_in "$folder"
main_window_of "$program" >/dev/null || fail "no main window; log: $(tail -n 20 "$folder/xinghe.log")"
timeout 180 /usr/bin/python3 "$(dirname "$0")/accessibility_check.py" "$program" || \
  fail "see above; the program's log: $(tail -n 5 "$folder/xinghe.log")"
