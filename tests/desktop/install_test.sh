#!/usr/bin/env bash
# The program as a Linux desktop installs it: `cmake --install` into a temporary prefix gives
#  - lib/xinghe/ with the program, peizhi.ini and 1.html, and bin/xinghe that starts it (the
#    program, started through bin/, finds its files beside its real executable);
#  - a desktop entry and an AppStream metainfo file that the desktop's own validators accept,
#    naming the program in English and Chinese, in Network and P2P, with its icon in the hicolor
#    theme (the scalable picture and PNGs of the sizes their folders say).
# Usage: install_test.sh BUILD_DIR
set -euo pipefail
BUILD=$(cd "$1" && pwd)
prefix=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$prefix"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$BUILD" --prefix "$prefix" >"$prefix.log" 2>&1 || { cat "$prefix.log" >&2; fail "install failed"; }
rm -f "$prefix.log"

echo "The program in a folder of its own, started through bin/"
for f in xinghe peizhi.ini 1.html; do
  [ -f "$prefix/lib/xinghe/$f" ] || fail "lib/xinghe/$f is missing"
done
cmp -s "$BUILD/peizhi.ini" "$prefix/lib/xinghe/peizhi.ini" || fail "peizhi.ini differs from the build's"
[ -x "$prefix/bin/xinghe" ] || fail "bin/xinghe is missing or cannot be run"
[ "$(readlink -f "$prefix/bin/xinghe")" = "$(readlink -f "$prefix/lib/xinghe/xinghe")" ] || \
  fail "bin/xinghe does not start lib/xinghe/xinghe"

# Started through the link from another folder, it paints its window, which it only shows when
# it found peizhi.ini beside its executable; every outside host goes to the demo site.
. "$(dirname "$0")/../../scripts/demo_site.sh"
demo_site_start "$BUILD" || fail "the demo site did not start"
out=$( cd / && QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1 XDG_DATA_HOME="$prefix/data" \
  QTWEBENGINE_CHROMIUM_FLAGS="--disable-gpu --host-resolver-rules=\"$demo_host_rules\"" \
  XINGHE_EXIT_AT_FIRST_PAINT=1 timeout 60 "$prefix/bin/xinghe" 2>&1 ) || \
  fail "the installed program did not show its window: $out"
grep -q "first paint" <<<"$out" || fail "the installed program did not paint: $out"

echo "The desktop entry"
entries=("$prefix"/share/applications/*.desktop)
[ ${#entries[@]} -eq 1 ] && [ -f "${entries[0]}" ] || fail "expected one desktop entry: ${entries[*]}"
entry=${entries[0]}
desktop-file-validate "$entry" || fail "desktop-file-validate refused $entry"
value() { sed -n "s/^$1=//p" "$entry"; }
[ "$(value 'Name\[zh_CN\]')" = "星河影舱" ] || fail "no Chinese name"
[ -n "$(value Name)" ] || fail "no English name"
grep -qx 'Categories=.*\bNetwork;.*' "$entry" && grep -qx 'Categories=.*\bP2P;.*' "$entry" || \
  fail "not in Network and P2P: $(value Categories)"
[ "$(value Exec)" = xinghe ] || fail "Exec is not the bin/ program: $(value Exec)"
icon=$(value Icon)
app_id=$(basename "$entry" .desktop)

echo "The icon in the hicolor theme"
hicolor="$prefix/share/icons/hicolor"
[ -f "$hicolor/scalable/apps/$icon.svg" ] || fail "no scalable icon $icon.svg"
sizes=0
for png in "$hicolor"/*x*/apps/"$icon".png; do
  [ -f "$png" ] || fail "no PNG icons named $icon"
  folder=$(basename "$(dirname "$(dirname "$png")")")
  [ "$(identify -format '%wx%h' "$png")" = "$folder" ] || fail "$png is not $folder"
  sizes=$((sizes + 1))
done
for needed in 16x16 32x32 48x48 64x64 128x128 256x256; do
  [ -f "$hicolor/$needed/apps/$icon.png" ] || fail "no $needed icon"
done
echo "  $sizes sizes"

echo "The AppStream metainfo"
metainfo="$prefix/share/metainfo/$app_id.metainfo.xml"
[ -f "$metainfo" ] || fail "no metainfo for $app_id"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli refused $metainfo"
grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" || \
  fail "the metainfo does not name the desktop entry"

echo "All install checks passed."
