#!/usr/bin/env bash
# Installs what is missing, builds into build/ and starts the program against the offline demo
# site on 127.0.0.1, so every pane shows a real page and nothing leaves this machine.
# Without a display it runs the same under Xvfb for a few seconds and saves a screenshot of
# the main window to build/screenshot.png.
#
# XINGHE_RUN_BUILD=DIR runs an already built tree instead of building build/.
# XINGHE_DEMO_NEWER_VERSION=1 shows a whole signed update: the demo site offers a newer version
# on a page signed with the build's demo key, and the program runs from a copy of its files in
# a temporary folder, which the update then changes (build/ stays as it is).
set -euo pipefail
cd "$(dirname "$0")"

BUILD=${XINGHE_RUN_BUILD:-build}
if [ "$BUILD" = build ]; then
  scripts/setup.sh
  scripts/build.sh
fi
[ -f "$BUILD/peizhi.ini" ] || "$BUILD/xinghe-config" encrypt assets/peizhi.txt "$BUILD/peizhi.ini"
[ -f "$BUILD/1.html" ] || cp assets/1.html "$BUILD/1.html"
if [ -n "${XINGHE_DEMO_NEWER_VERSION:-}" ]; then
  copy=$(mktemp -d "${TMPDIR:-/tmp}/xinghe-demo.XXXXXX")
  cp -r "$BUILD/xinghe" "$BUILD/peizhi.ini" "$BUILD/1.html" "$BUILD/xinghe-demo-site" \
    "$BUILD/xinghe-demo-new-version" "$BUILD/demo-release-key" "$copy/"
  BUILD=$copy
  echo "A signed newer version is on offer; the program runs from $BUILD."
fi

pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT

# The demo site on free ports (plain HTTP, and HTTPS for the forum, the version page and the HD
# player), every fixed host of the program mapped to it.
. scripts/demo_site.sh
if ! demo_site_start "$BUILD"; then
  echo "run.sh: the demo site did not start" >&2
  exit 1
fi
echo "Demo site on 127.0.0.1:$demo_http_port (http) and 127.0.0.1:$demo_tls_port (https)."

# The demo's certificate comes from an authority made up at its start. The program's own
# requests trust that authority alone (XINGHE_CA_FILE, set above) and verify as always; the
# browser views have no such setting and are told to accept the demo's certificate. A release
# talks to the real services and keeps every check.
flags="--ignore-certificate-errors --host-resolver-rules=\"$demo_host_rules\""
headless=0
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then headless=1; fi
if [ "$headless" = 1 ] || [ "$(id -u)" -eq 0 ]; then flags="--disable-gpu $flags"; fi
# Chromium refuses to run as root inside its sandbox; a person's desktop keeps the sandbox on.
if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
export QTWEBENGINE_CHROMIUM_FLAGS="$flags"

if [ "$headless" = 0 ]; then
  echo "Starting $BUILD/xinghe."
  "$BUILD/xinghe"
  exit 0
fi

# No display: a virtual one the size of the window, a few seconds of the program, a picture.
display=""
for n in $(seq 90 130); do
  if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then display=":$n"; break; fi
done
Xvfb "$display" -noreset -screen 0 960x622x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do
  xdpyinfo -display "$display" >/dev/null 2>&1 && break
  sleep 0.1
done
echo "No display: running $BUILD/xinghe under Xvfb ($display) for a few seconds."
DISPLAY="$display" "$BUILD/xinghe" >"$BUILD/xinghe.log" 2>&1 &
app=$!
pids+=($app)
sleep "${XINGHE_RUN_SECONDS:-8}"
if ! kill -0 "$app" 2>/dev/null; then
  echo "run.sh: the program ended early; see $BUILD/xinghe.log" >&2
  exit 1
fi
DISPLAY="$display" import -window root "$BUILD/screenshot.png"
echo "Saved a screenshot of the main window to $BUILD/screenshot.png."
