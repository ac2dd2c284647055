#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
scripts/build.sh
export QTWEBENGINE_DISABLE_SANDBOX=1
export QTWEBENGINE_CHROMIUM_FLAGS="--disable-gpu"
# A test that fails is run once more before it counts as failed: the desktop tests drive a real X
# server and window manager, where focus can lose a race on a loaded machine. A test that fails
# twice fails the run, and every first failure is still printed.
(cd build && ctest --output-on-failure -j2 --timeout 300 --repeat until-pass:2)
scripts/fuzz.sh
