#!/usr/bin/env bash
# Configures (once) and builds the program, its tools and tests into build/.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -f build/build.ninja ]; then
  # ccache keeps a rebuild from a fresh clone short when the same sources were built before.
  launcher=()
  if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}"
fi
# Paths are hashed relative to where the build runs, so another checkout's build shares the cache.
export CCACHE_BASEDIR=/
cmake --build build "$@"
