#!/usr/bin/env bash
# The window while the desktop takes its time: an xdg-mime that needs three seconds for every
# answer (and names no program), and "迅雷下载" on three rows of a search on the demo site,
# chosen from the result menu with the keyboard as a person would. While the desktop is asked,
# typing into the keyword box arrives (read back over AT-SPI) and the window repaints (two
# pictures of the screen differ); then the user is told that no program takes the links.
# XINGHE_SCREENSHOTS=DIR keeps the pictures taken while the desktop was asked.
# Usage: slow_desktop_test.sh BUILD_DIR
set -euo pipefail
. "$(dirname "$0")/desktop_session.sh"
desktop_session_start "$1"

# The buses a screen reader has.
start_accessibility_bus
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1

# The slow desktop database: every question is logged with its pid as it starts; the program
# ends one that takes three seconds.
mkdir "$work/slow-desktop"
cat >"$work/slow-desktop/xdg-mime" <<SCRIPT
#!/bin/sh
echo "\$\$ \$*" >>"$work/xdg-mime.log"
exec sleep 3
SCRIPT
chmod 755 "$work/slow-desktop/xdg-mime"
: >"$work/xdg-mime.log"
export PATH="$work/slow-desktop:$PATH"

folder=$(program_folder slow-desktop)
start_in "$folder"
main=$(main_window_of "$program") || fail "no main window; log: $(tail -n 20 "$folder/xinghe.log")"
timeout 180 /usr/bin/python3 "$(dirname "$0")/slow_desktop_check.py" "$program" "$main" \
  "$work/xdg-mime.log" "${XINGHE_SCREENSHOTS:-$work}" ||
  fail "see above; the program's log: $(tail -n 5 "$folder/xinghe.log")"
