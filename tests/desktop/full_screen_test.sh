#!/usr/bin/env bash
# Full screen under a real window manager, driven with xdotool as a person would:
#  - "播放" starts the demo's film in the cloud-playback pane; a click on the player's own
#    full-screen button makes a window that covers the whole screen, and the main window stays
#    where it is, as large as it is;
#  - Esc brings the view back into its pane, the main window unchanged;
#  - while the film is full screen the program holds the desktop's screen saver off (a stand-in
#    for it on a session bus of the test's own sees Inhibit, then UnInhibit with the same
#    cookie); the browser component's own hold while a film plays is told apart by its reason;
#  - a page that asks for full screen on its own (at load, on a timer) gets nothing; the same
#    page gets it after a click in it, so the asking itself works. This part runs without a
#    session bus, where full screen works the same.
# XINGHE_SCREENSHOTS=DIR keeps pictures of the film full screen and of the pane after Esc.
# Usage: full_screen_test.sh BUILD_DIR
set -euo pipefail
. "$(dirname "$0")/desktop_session.sh"
desktop_session_start "$1"
folder=$(program_folder watching)
shots=${XINGHE_SCREENSHOTS:-$work}

screen_size=$(xdpyinfo | sed -n 's/.*dimensions: *\([0-9]*x[0-9]*\) pixels.*/\1/p')
geometry_of() {
  xdotool getwindowgeometry "$1" |
    sed -n -e 's/.*Position: \([-0-9]*,[-0-9]*\).*/\1/p' -e 's/.*Geometry: \([0-9]*x[0-9]*\).*/\1/p' | paste -sd' '
}
# The visible full-screen window of process $1, if any.
full_screen_window_of() {
  xdotool search --all --onlyvisible --pid "$1" --name '全屏播放' 2>/dev/null | head -n1 || true
}
# Waits until process $1 has a full-screen window ("on") or none ("off"), at most $2 seconds.
wait_full_screen() {
  for _ in $(seq "$(( $2 * 10 ))"); do
    local found
    found=$(full_screen_window_of "$program")
    if [ "$1" = on ] && [ -n "$found" ]; then echo "$found"; return 0; fi
    if [ "$1" = off ] && [ -z "$found" ]; then return 0; fi
    sleep 0.1
  done
  return 1
}
# Clicks at $1,$2 of the main window, the pointer resting there first as a hand would.
click_in_window() {
  xdotool mousemove --sync $((X + $1)) $((Y + $2))
  sleep 0.3
  xdotool click 1
}
start_watching() {
  start_in "$folder"
  main=$(main_window_of "$program") || fail "no main window; see the log: $(tail -n 20 "$folder/xinghe.log")"
  sleep 1
  eval "$(xdotool getwindowgeometry --shell "$main")"
  main_geometry=$(geometry_of "$main")
}
main_window_unchanged() {
  [ "$(geometry_of "$main")" = "$main_geometry" ] || fail "the main window moved or changed size: $(geometry_of "$main"), was $main_geometry"
  xdotool search --all --onlyvisible --pid "$program" --name '^星河影舱$' | grep -qx "$main" ||
    fail "the main window is no longer shown"
}

# A session bus of our own with the screen saver's stand-in on it.
dbus-daemon --session --fork --nopidfile --print-address=3 --print-pid=4 3>"$work/bus" 4>"$work/bus.pid"
pids+=($(cat "$work/bus.pid"))
DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/bus")
export DBUS_SESSION_BUS_ADDRESS
screen_saver="$work/screen-saver.log"
/usr/bin/python3 "$(dirname "$0")/screen_saver_stand_in.py" "$screen_saver" &
pids+=($!)
for _ in $(seq 50); do grep -q '^ready$' "$screen_saver" 2>/dev/null && break; sleep 0.1; done
grep -q '^ready$' "$screen_saver" || fail "the screen saver's stand-in did not start"
# Waits at most 5 seconds for a line matching $1 in the stand-in's log.
screen_saver_heard() {
  for _ in $(seq 50); do grep -q "$1" "$screen_saver" && return 0; sleep 0.1; done
  return 1
}

echo "播放, then the player's full-screen button: the film covers the screen"
start_watching
click_in_window 826 104  # 播放
sleep 3                  # the page loads and the film starts
# The player's controls, at the bottom of the demo's 512x288 film: the full-screen button is
# second from the right.
full=""
for _ in 1 2 3; do
  click_in_window 479 430
  full=$(wait_full_screen on 5) && break
done
[ -n "$full" ] || fail "the full-screen button made no full-screen window"
sleep 2
[ "$(geometry_of "$full")" = "0,0 $screen_size" ] ||
  fail "the full-screen window does not cover the screen: $(geometry_of "$full") on $screen_size"
main_window_unchanged
import -window root "$shots/full-screen.png"
screen_saver_heard '^Inhibit xinghe 全屏播放 ' || fail "the screen saver was not held off: $(cat "$screen_saver")"
cookie=$(sed -n 's/^Inhibit xinghe 全屏播放 -> \([0-9]*\)$/\1/p' "$screen_saver")

echo "Esc brings the pane back, the main window unchanged"
xdotool key Escape
wait_full_screen off 5 || fail "Esc left the full-screen window up"
sleep 1
main_window_unchanged
import -window root "$shots/after-esc.png"
screen_saver_heard "^UnInhibit $cookie\$" || fail "the screen saver was not let go: $(cat "$screen_saver")"
[ "$(grep -c '^Inhibit xinghe 全屏播放 ' "$screen_saver")" -eq 1 ] || fail "held off more than once: $(cat "$screen_saver")"
kill "$program"
wait "$program" 2>/dev/null || true

echo "A page that asks for full screen on its own gets nothing; after a click in it, it does"
# The live-TV site is a server of this test's own, with a page that keeps asking.
python3 - "$work/asker-port" <<'EOF' &
import http.server, sys
page = (b"<!DOCTYPE html><body style='margin:0;height:100vh;background:#123'><script>"
        b"const ask = () => document.documentElement.requestFullscreen().catch(() => {});"
        b"ask(); setInterval(ask, 300);"
        b"document.addEventListener('click', ask);"
        b"</script></body>")
class Asker(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        self.send_response(200)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(page)))
        self.end_headers()
        self.wfile.write(page)
    def log_message(self, *args):
        pass
server = http.server.HTTPServer(("127.0.0.1", 0), Asker)
open(sys.argv[1], "w").write(str(server.server_address[1]))
server.serve_forever()
EOF
pids+=($!)
for _ in $(seq 50); do [ -s "$work/asker-port" ] && break; sleep 0.1; done
[ -s "$work/asker-port" ] || fail "the test's own page server did not start"
unset DBUS_SESSION_BUS_ADDRESS
export QTWEBENGINE_CHROMIUM_FLAGS="--disable-gpu --host-resolver-rules=\"MAP live-tv.example 127.0.0.1:$(cat "$work/asker-port"), MAP * ~NOTFOUND\""
start_watching
click_in_window 203 36  # 电视直播
sleep 4
[ -z "$(full_screen_window_of "$program")" ] || fail "a page took the screen without a gesture"
main_window_unchanged
full=""
for _ in 1 2 3; do
  click_in_window 480 350
  full=$(wait_full_screen on 5) && break
done
[ -n "$full" ] || fail "the page's request after a click made no full-screen window"
sleep 6  # the click's own activation runs out
xdotool key Escape
wait_full_screen off 5 || fail "Esc left the full-screen window up"
# The page keeps asking on its timer; without a new gesture it stays out.
sleep 2
[ -z "$(full_screen_window_of "$program")" ] || fail "the page took the screen again after Esc"
main_window_unchanged

echo "All full-screen checks passed."
