#!/usr/bin/env bash
# Builds the libraries without Qt, their tools and their tests with AddressSanitizer (leak
# checks included) and UndefinedBehaviorSanitizer into build/asan, and runs the tests there.
# Any report fails the run.
#
#   scripts/sanitize.sh            address and undefined behaviour, into build/asan
#   scripts/sanitize.sh thread     ThreadSanitizer instead, into build/tsan
#   scripts/sanitize.sh window     the window itself (Qt) under address and undefined behaviour,
#                                  into build/asan-window, with the search page and result list tests
#   scripts/sanitize.sh asan -R search    further arguments go to ctest
set -euo pipefail
cd "$(dirname "$0")/.."

kind=address
if [ $# -gt 0 ]; then
  case $1 in
    asan | address) kind=address; shift ;;
    tsan | thread) kind=thread; shift ;;
    window) kind=window; shift ;;
  esac
fi
gui=OFF
targets=()
if [ "$kind" = thread ]; then
  dir=build/tsan
  sanitize="-fsanitize=thread"
elif [ "$kind" = window ]; then
  # The window's own code under the same checks, less two that misfire on the toolkit: the browser
  # component frees some of its objects through a base of another size (new-delete-type-mismatch,
  # switched off in ASAN_OPTIONS below), and the vptr check misreads Qt's objects across shared
  # libraries. Leaks are not checked: the toolkit's libraries keep memory until exit.
  dir=build/asan-window
  sanitize="-fsanitize=address,undefined -fno-sanitize=vptr -fno-sanitize-recover=undefined"
  gui=ON
  targets=(--target search_page_tests)
  if [ $# -eq 0 ]; then set -- -R '^(SearchPageTest|ResultListTest|HostileResultsTest|AllEnginesPage)\.'; fi
else
  dir=build/asan
  sanitize="-fsanitize=address,undefined -fno-sanitize-recover=undefined"
fi

# clang's sanitizers, like the fuzz build's; a little optimisation keeps the tests quick and the
# frame pointers keep the reports' stacks whole.
flags="-O1 -g -fno-omit-frame-pointer $sanitize"
if [ ! -f "$dir/build.ninja" ]; then
  launcher=()
  if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
  CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug "${launcher[@]}" \
    -DXINGHE_BUILD_GUI=$gui -DXINGHE_BUILD_BENCH=OFF \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$sanitize" >/dev/null
fi
export CCACHE_BASEDIR=/
cmake --build "$dir" "${targets[@]}"

# Every finding ends the program with a failure and a stack; the tests' own child programs
# (the demo site, the tools) carry the same checks.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/scripts/tsan.supp
if [ "$kind" = window ]; then
  export ASAN_OPTIONS=detect_leaks=0:new_delete_type_mismatch=0:abort_on_error=0:detect_stack_use_after_return=1
  export QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1 QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu
fi
cd "$dir"
ctest --output-on-failure -j2 --timeout 300 "$@"
