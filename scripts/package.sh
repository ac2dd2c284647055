#!/usr/bin/env bash
# Makes the Debian package build-package/xinghe_<version>_<arch>.deb: a release build with
# Debian's hardening flags and the self-update off (the package manager puts new versions in
# place), packed by cpack, then checked by lintian.
#
#   scripts/package.sh            the package, and lintian on it
#   scripts/package.sh --check    also installs it into a clean Debian root, starts it there
#                                 and purges it (tests/package/clean_root_test.sh; it takes a
#                                 few minutes and needs root and the network to the mirror)
#
# A release passes, in the environment:
#   XINGHE_UPDATE_PUBLIC_KEY   its public key (base64, the line of xinghe-release.pub); without
#                              it the package carries the demo's key made by this build, which
#                              only the demo site's version page verifies with
#   XINGHE_PACKAGE_MAINTAINER  the Maintainer field, "Name <address>"
# and its outside addresses as for any build (XINGHE_CMAKE_ARGS="-DXINGHE_FORUM_HOST=...").
set -euo pipefail
cd "$(dirname "$0")/.."

check=0
case "${1:-}" in
  "") ;;
  --check) check=1 ;;
  *) echo "usage: $0 [--check]" >&2; exit 2 ;;
esac

scripts/setup.sh
BUILD=build-package

# Debian's flags for a package, every hardening feature on; -ffile-prefix-map keeps this
# checkout's path out of the program.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
eval "$(dpkg-buildflags --export=sh)"
# The changelog's date and the copyright's year: the last commit's, so a rebuild of the same
# sources makes the same package.
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null || date +%s)
export SOURCE_DATE_EPOCH
# The pictures compiled into the program would carry their files' times; the program never
# reads them, and a checkout's times differ from another's.
export QT_RCC_SOURCE_DATE_OVERRIDE=1

key=${XINGHE_UPDATE_PUBLIC_KEY:-}
if [ -z "$key" ]; then
  echo "package.sh: no XINGHE_UPDATE_PUBLIC_KEY given: the package carries the demo key made in" \
       "$BUILD/demo-release-key, and believes only a version page signed with it." >&2
fi

mkdir -p "$BUILD"
launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
maintainer=()
if [ -n "${XINGHE_PACKAGE_MAINTAINER:-}" ]; then
  maintainer=("-DXINGHE_PACKAGE_MAINTAINER=$XINGHE_PACKAGE_MAINTAINER")
fi
# shellcheck disable=SC2086 # XINGHE_CMAKE_ARGS is a list of -D arguments
cmake -S . -B "$BUILD" -G Ninja "${launcher[@]}" "${maintainer[@]}" ${XINGHE_CMAKE_ARGS:-} \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS="$CPPFLAGS $CXXFLAGS" \
  -DCMAKE_EXE_LINKER_FLAGS="$LDFLAGS" \
  -DCMAKE_SKIP_RPATH=ON \
  -DCMAKE_INSTALL_PREFIX=/usr \
  -DXINGHE_BUILD_TESTS=OFF -DXINGHE_BUILD_BENCH=OFF \
  -DXINGHE_SELF_UPDATE=OFF \
  -DXINGHE_UPDATE_PUBLIC_KEY="$key" >"$BUILD/configure.log" 2>&1 ||
  { cat "$BUILD/configure.log" >&2; exit 1; }

export CCACHE_BASEDIR=/
cmake --build "$BUILD" -j "${XINGHE_JOBS:-2}"

rm -f "$BUILD"/xinghe_*.deb
(cd "$BUILD" && cpack -G DEB >cpack.log 2>&1) || { cat "$BUILD/cpack.log" >&2; exit 1; }
debs=("$BUILD"/xinghe_*.deb)
deb=${debs[0]}
[ -f "$deb" ] || { echo "package.sh: cpack made no package" >&2; exit 1; }
echo "package.sh: $deb ($(du -k "$deb" | cut -f1) KiB)"
dpkg-deb --field "$deb" Depends | sed 's/^/Depends: /'

lintian --fail-on error,warning "$deb"
echo "package.sh: lintian passed"

if [ "$check" = 1 ]; then
  tests/package/clean_root_test.sh "$deb" "$BUILD"
fi
