#!/usr/bin/env bash
# The package as a user meets it: a clean Debian 12 root (debootstrap minbase, in /tmp, from the
# mirror this machine's apt uses) where
#  - `apt-get install ./xinghe_*.deb` pulls in every dependency (Recommends left out, so the
#    Depends line alone must be enough to start);
#  - a user starts the desktop entry's Exec line, which is /usr/bin/xinghe, under Xvfb against
#    the demo site, and the main window appears; the demo site offers a newer signed version,
#    and the packaged program tells of it in a box beside its window, never the update window;
#  - nothing under /usr changed (dpkg --verify), and the program folder is not the user's;
#  - `apt-get purge xinghe` leaves no file of the package behind.
# Needs root (debootstrap, chroot, mounts). Takes a few minutes, most of it debootstrap.
# Usage: clean_root_test.sh PACKAGE.deb BUILD_DIR   (BUILD_DIR: the package's build, with its
# xinghe-demo-site and the demo key the package carries unless a release key was built in)
set -euo pipefail
deb=$(readlink -f "$1")
BUILD=$(cd "$2" && pwd)
started=$(date +%s)
fail() { echo "FAIL: $*" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || fail "the clean-root test needs root"
command -v debootstrap >/dev/null || fail "debootstrap is missing (scripts/setup.sh installs it)"

root=$(mktemp -d "${TMPDIR:-/tmp}/xinghe-clean-root.XXXXXX")
chmod 755 "$root"  # its / is everyone's
mounts=()
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  local i
  for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
    umount "${mounts[$i]}" 2>/dev/null || umount -l "${mounts[$i]}" 2>/dev/null || true
  done
  # Only a root with nothing mounted in it is removed, and never across into another file system.
  if ! grep -q " $root/" /proc/self/mounts; then rm -rf --one-file-system "$root"; fi
}
trap cleanup EXIT
mount_in() {  # mount_in TARGET ARGS...: mounts and remembers it for the clean-up
  local target=$1
  shift
  mkdir -p "$target"
  mount "$@" "$target"
  mounts+=("$target")
}
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 "$@"; }

# The mirror: XINGHE_DEBIAN_MIRROR, or the first one this machine's apt has for bookworm.
mirror=${XINGHE_DEBIAN_MIRROR:-}
if [ -z "$mirror" ]; then
  mirror=$(cat /etc/apt/sources.list.d/*.sources 2>/dev/null |
    awk '/^$/ { uris = "" } /^URIs:/ { uris = $2 }
         /^Suites:/ { for (i = 2; i <= NF; i++) if ($i == "bookworm" && uris != "") { print uris; exit } }')
fi
if [ -z "$mirror" ]; then
  mirror=$(awk '$1 == "deb" && $3 == "bookworm" { print $2; exit }' /etc/apt/sources.list 2>/dev/null || true)
fi
[ -n "$mirror" ] || fail "no bookworm mirror in /etc/apt; set XINGHE_DEBIAN_MIRROR"

echo "A clean Debian 12 root in $root, from $mirror"
debootstrap --variant=minbase bookworm "$root" "$mirror" >"$root.debootstrap.log" 2>&1 ||
  { tail -20 "$root.debootstrap.log" >&2; fail "debootstrap failed (log: $root.debootstrap.log)"; }
rm -f "$root.debootstrap.log"
cp /etc/resolv.conf "$root/etc/resolv.conf"
mount_in "$root/proc" -t proc proc
mount_in "$root/sys" --bind -o ro /sys
mount_in "$root/dev" --bind /dev
mount_in "$root/dev/shm" -t tmpfs -o mode=1777 tmpfs
mount_in "$root/tmp" -t tmpfs -o mode=1777 tmpfs
after_debootstrap=$(date +%s)

echo "apt-get install ./$(basename "$deb")"
cp "$deb" "$root/tmp/"
in_root apt-get update -q >"$root/tmp/apt.log" 2>&1 || { cat "$root/tmp/apt.log" >&2; fail "apt-get update"; }
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
  "/tmp/$(basename "$deb")" >"$root/tmp/apt.log" 2>&1 ||
  { tail -30 "$root/tmp/apt.log" >&2; fail "apt-get install of the package"; }
grep -E '^(Need to get|After this operation)' "$root/tmp/apt.log" | sed 's/^/  /'
in_root dpkg-query -W -f='${Status}\n' xinghe | grep -qx "install ok installed" || fail "xinghe is not installed"
package_files=$(in_root dpkg -L xinghe | sort)

echo "Started from its desktop entry by a user, under Xvfb, against the demo site"
entries=("$root"/usr/share/applications/*.desktop)
[ ${#entries[@]} -eq 1 ] && [ -f "${entries[0]}" ] || fail "expected one desktop entry: ${entries[*]}"
exec_line=$(sed -n 's/^Exec=//p' "${entries[0]}")
[ "$(in_root sh -c "command -v ${exec_line%% *}")" = /usr/bin/xinghe ] || fail "Exec=$exec_line is not /usr/bin/xinghe"
in_root useradd --create-home --shell /bin/sh viewer
folder_owner=$(stat -c %U "$root/usr/lib/xinghe")
[ "$folder_owner" = root ] || fail "the program folder belongs to $folder_owner"
in_root su viewer -s /bin/sh -c 'test -w /usr/lib/xinghe' && fail "the user can write the program folder"

# The demo site on this machine (the root shares its network), offering a newer version.
export XINGHE_DEMO_NEWER_VERSION=1
. "$(dirname "$0")/../../scripts/demo_site.sh"
demo_site_start "$BUILD" || fail "the demo site did not start"
cp "$XINGHE_CA_FILE" "$root/tmp/demo-ca.pem"
chmod 644 "$root/tmp/demo-ca.pem"

display=""
for n in $(seq 140 180); do
  if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then display=":$n"; break; fi
done
Xvfb "$display" -noreset -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do
  xdpyinfo -display "$display" >/dev/null 2>&1 && break
  sleep 0.1
done
mount_in "$root/tmp/.X11-unix" --bind /tmp/.X11-unix
: >"$root/tmp/usr-mark"
# The sandbox of the browser views needs user namespaces, which a chroot on a build machine
# may not give; a person's desktop keeps it on.
chroot "$root" env -i PATH=/usr/bin:/bin LANG=C.UTF-8 HOME=/home/viewer USER=viewer DISPLAY="$display" \
  XINGHE_CONNECT_TO="$XINGHE_CONNECT_TO" XINGHE_CA_FILE=/tmp/demo-ca.pem QTWEBENGINE_DISABLE_SANDBOX=1 \
  QTWEBENGINE_CHROMIUM_FLAGS="--disable-gpu --ignore-certificate-errors --host-resolver-rules=\"$demo_host_rules\"" \
  setpriv --reuid=viewer --regid=viewer --init-groups sh -c "cd /home/viewer && exec $exec_line" \
  >"$root/tmp/xinghe.log" 2>&1 &
app=$!
pids+=($app)
# The id of a shown window with exactly this title, or nothing.
window() { { DISPLAY=$display xdotool search --onlyvisible --name "^$1\$" 2>/dev/null || true; } | head -1; }
main=""
notice=""
for _ in $(seq 120); do
  kill -0 "$app" 2>/dev/null || { cat "$root/tmp/xinghe.log" >&2; fail "the program ended"; }
  [ -n "$main" ] || main=$(window 星河影舱)
  [ -n "$notice" ] || notice=$(window 发现新版本)
  [ -n "$main" ] && [ -n "$notice" ] && break
  sleep 0.5
done
[ -n "$main" ] || { cat "$root/tmp/xinghe.log" >&2; fail "the main window did not appear"; }
echo "  the main window appeared: $(DISPLAY=$display xwininfo -id "$main" | sed -n 's/^xwininfo: //p')"
# Only the demo's key verifies the demo site's page; a package with a release key says nothing.
if grep -q '^XINGHE_UPDATE_PUBLIC_KEY:STRING=$' "$BUILD/CMakeCache.txt"; then
  [ -n "$notice" ] || fail "the newer version was not told of"
  echo "  the newer version was told of beside it: $(DISPLAY=$display xwininfo -id "$notice" | sed -n 's/^xwininfo: //p')"
  # OK on the box: the self-updating build would now hide its window and download; this one
  # only closes the box.
  DISPLAY=$display xdotool windowfocus --sync "$notice" key Return
  sleep 3
  kill -0 "$app" 2>/dev/null || { cat "$root/tmp/xinghe.log" >&2; fail "the program ended after OK"; }
  [ -z "$(window 发现新版本)" ] || fail "the box stayed after OK"
  [ -n "$(window 星河影舱)" ] || fail "the main window went away after OK"
fi
[ -z "$(window '发现新版本，正在自动更新……')" ] || fail "the packaged program opened the update window"
kill "$app"
wait "$app" 2>/dev/null || true
# The browser views' helper processes end with the program; any still in the root go now.
for proc in /proc/[0-9]*; do
  if [ "$(readlink "$proc/root" 2>/dev/null)" = "$root" ]; then kill "${proc#/proc/}" 2>/dev/null || true; fi
done
sleep 1
in_root dpkg --verify xinghe || fail "files of the package changed while it ran"
changed=$(cd "$root" && find usr -newer tmp/usr-mark -print)
[ -z "$changed" ] || fail "the program wrote under /usr: $changed"
echo "  it wrote nothing under /usr; in the user's folder: $(cd "$root/home/viewer" && find . -mindepth 1 -maxdepth 3 | sort | tr '\n' ' ')"

echo "apt-get purge xinghe"
in_root env DEBIAN_FRONTEND=noninteractive apt-get purge -y -q xinghe >"$root/tmp/apt.log" 2>&1 ||
  { tail -30 "$root/tmp/apt.log" >&2; fail "apt-get purge"; }
in_root dpkg-query -W -f='${Status}\n' xinghe 2>/dev/null | grep -q "installed" && fail "xinghe is still installed"
left=""
while IFS= read -r path; do
  [ "$path" = /. ] && continue
  # A folder another package also owns (/usr/share/applications ...) stays; the others go.
  if [ -d "$root$path" ] && [ ! -L "$root$path" ]; then
    in_root dpkg-query -S "$path" >/dev/null 2>&1 || left+=" $path"
  elif [ -e "$root$path" ] || [ -L "$root$path" ]; then
    left+=" $path"
  fi
done <<<"$package_files"
[ -z "$left" ] || fail "left after purge:$left"
echo "  no file of the package is left ($(wc -l <<<"$package_files") paths checked)"

ended=$(date +%s)
echo "PASS: clean-root install, start and purge in $((ended - started)) s" \
     "(debootstrap $((after_debootstrap - started)) s)"
