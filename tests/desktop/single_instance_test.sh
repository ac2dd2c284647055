#!/usr/bin/env bash
# One program, one window, on a real X server with a window manager and a notification area:
#  - a copy in another folder is a program of its own: both windows show;
#  - a second start of the same program ends at once and brings the first one's window to the
#    front: from behind another window, out of the tray, and minimized where there is no tray,
#    every time (many starts in a row);
#  - the socket file a killed run leaves behind does not stop the next start;
#  - another user (nobody) who listens first where the socket would be, without a runtime
#    folder, neither stops a start nor hears it.
# Usage: single_instance_test.sh BUILD_DIR
set -euo pipefail
. "$(dirname "$0")/desktop_session.sh"
desktop_session_start "$1" tray

a=$(program_folder a)
b=$(program_folder b)
sockets() { find "$XDG_RUNTIME_DIR" -maxdepth 1 -type s -name 'xinghe-*' | sort; }

# A second start of folder a: it ends at once with status 0 and shows no window of its own.
second_start_of_a() {
  start_in "$a"
  local second=$program
  ends_within "$second" 20 || fail "the second start did not end"
  [ "$ended_status" -eq 0 ] || fail "the second start ended with $ended_status"
  grep -q . <(xdotool search --pid "$second" 2>/dev/null || true) && fail "the second start made a window"
  return 0
}
# Waits until window $1 is the active one.
becomes_active() {
  for _ in $(seq 100); do
    [ "$(xdotool getactivewindow 2>/dev/null || true)" = "$1" ] && return 0
    sleep 0.1
  done
  return 1
}

echo "A copy in another folder is a program of its own"
start_in "$a"; first=$program
main_a=$(main_window_of "$first") || fail "no window from folder a; log: $(tail -n 20 "$a/xinghe.log")"
start_in "$b"; other=$program
main_b=$(main_window_of "$other") || fail "the copy in folder b showed no window: it answered folder a"
[ "$(sockets | wc -l)" -eq 2 ] || fail "expected one socket per folder: $(sockets)"
sleep 1

# In the tray the window is withdrawn; merely minimized it would be iconic.
in_tray() { ! xprop -id "$1" WM_STATE 2>/dev/null | grep -q 'window state: \(Normal\|Iconic\)'; }
# Waits until window $1 is in the tray.
goes_to_tray() {
  for _ in $(seq 100); do in_tray "$1" && return 0; sleep 0.1; done
  return 1
}
# A second start of folder a brings its window back to the front, where it stays.
second_start_brings_back() {
  second_start_of_a
  main_window_of "$first" >/dev/null || fail "$1: the window did not come back"
  becomes_active "$main_a" || fail "$1: the window came back but not to the front"
  sleep 0.3
  xprop -id "$main_a" WM_STATE 2>/dev/null | grep -q 'window state: Normal' ||
    fail "$1: the window came back and went away again"
  return 0
}

echo "A second start raises the first window from behind another, every time"
for round in $(seq 3); do
  xdotool windowactivate --sync "$main_b"
  becomes_active "$main_b" || fail "could not put folder b's window in front"
  second_start_brings_back "behind another window, round $round"
  kill -0 "$other" 2>/dev/null || fail "folder b's program ended"
done

echo "A second start brings the window out of the tray, every time"
# The window manager's minimize (the taskbar's way) ends in the tray too.
for round in $(seq 3); do
  xdotool windowminimize "$main_a"
  goes_to_tray "$main_a" || fail "minimizing did not hide the window into the tray"
  second_start_brings_back "minimized by the window manager, round $round"
done
# The "-" label at the window's top right (904,0 20x24 in the layout) sends it to the tray.
for round in $(seq 20); do
  xdotool mousemove --window "$main_a" 914 12 click 1
  goes_to_tray "$main_a" || fail "\"-\" did not hide the window into the tray (round $round)"
  second_start_brings_back "sent to the tray by \"-\", round $round"
done

echo "The socket of a killed run does not stop the next start"
before=$(sockets)
kill -KILL "$first"
wait "$first" 2>/dev/null || true
[ "$(sockets)" = "$before" ] || fail "the killed run left no socket behind; nothing was tried"
start_in "$a"; first=$program
main_window_of "$first" >/dev/null || fail "no window after a killed run; log: $(tail -n 20 "$a/xinghe.log")"
# ... and that start is the one instance again.
second_start_of_a

echo "Without a notification area, a second start brings the minimized window back, every time"
end_and_wait "$tray"
main_a=$(main_window_of "$first") || fail "no window"
for round in $(seq 5); do
  xdotool mousemove --window "$main_a" 914 12 click 1
  for _ in $(seq 100); do xprop -id "$main_a" WM_STATE | grep -q 'window state: Iconic' && break; sleep 0.1; done
  xprop -id "$main_a" WM_STATE | grep -q 'window state: Iconic' || fail "\"-\" did not minimize the window"
  second_start_brings_back "minimized by \"-\" without a tray, round $round"
done

echo "Another user cannot keep the program from starting, nor hear it"
# No runtime folder: the temporary folder is one everyone may write into, as /tmp is. The
# stranger listens under the name the socket would get there, and makes the folder of ours the
# program would otherwise use, open to all, with a listener in it too.
c=$(program_folder c)
chmod 711 "$work"
shared="$work/shared"
mkdir -m 1777 "$shared"
unset XDG_RUNTIME_DIR
export TMPDIR="$shared" XDG_CACHE_HOME="$work/cache"
name="xinghe-$(id -u)-$(printf %s "$c/xinghe" | sha256sum | cut -c1-32)"
setpriv --reuid=nobody --regid=nogroup --clear-groups /usr/bin/python3 - \
  "$shared/xinghe-$(id -u)" "$shared/heard" "$shared/$name" "$shared/xinghe-$(id -u)/$name" <<'PY' &
import os, select, socket, sys
folder, heard, *paths = sys.argv[1:]
os.mkdir(folder)
os.chmod(folder, 0o777)
servers = []
for path in paths:
    server = socket.socket(socket.AF_UNIX)
    server.bind(path)
    os.chmod(path, 0o777)
    server.listen(8)
    servers.append(server)
open(heard, "wb").close()
while True:
    for server in select.select(servers, [], [])[0]:
        client, _ = server.accept()
        client.settimeout(2)
        try:
            said = client.recv(64)
        except OSError:
            said = b""
        with open(heard, "ab") as out:
            out.write(b"connected:" + said)
        client.close()
PY
pids+=($!)
for _ in $(seq 50); do [ -e "$shared/heard" ] && break; sleep 0.1; done
[ -e "$shared/heard" ] || fail "the stranger did not get in place"
start_in "$c"; third=$program
main_c=$(main_window_of "$third") || fail "another user's socket kept the program from starting"
# It is the one instance, for its own later starts.
xdotool windowactivate --sync "$main_b"
start_in "$c"
ends_within "$program" 20 || fail "a later start did not end"
becomes_active "$main_c" || fail "a later start did not bring the window to the front"
[ ! -s "$shared/heard" ] || fail "the stranger heard the program: $(cat "$shared/heard")"

echo "All single-instance checks passed."
