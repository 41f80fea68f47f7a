#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The window's tests (test_app) built for Windows with the `mingw-gui` preset, against the Qt of
# tools/qt-mingw.sh (cached per machine), and run under Wine on an X display of their own, on
# Qt's real Windows platform: without a display Wine creates no windows, and the tests that
# need them skip.
#
#   tools/win-app-test.sh
set -euo pipefail
self=$(realpath "$0")
cd "$(dirname "$self")/.."
harness_name=win-app-test harness_self=$self
# shellcheck source=tools/window-harness.sh
. tools/window-harness.sh

if [ "${1:-}" != "--inside" ]; then
  bash tools/deps.sh cmake ninja-build g++-mingw-w64-x86-64-posix libz-mingw-w64-dev googletest \
    wine wine64 xvfb xauth
  harness_on_display
fi

jobs="${BW_JOBS:-$(nproc 2>/dev/null || echo 2)}"
start=$SECONDS
BW_QT_MINGW=$(bash tools/qt-mingw.sh | tail -n 1)
export BW_QT_MINGW
echo "win-app-test: Qt for mingw in $BW_QT_MINGW ($((SECONDS - start)) s)"

# The prefix of tools/win-window-check.sh. A server started without a display serves every
# later program without one.
WINEPREFIX="$PWD/out/mingw-gui/wine-prefix" wineserver -k 2>/dev/null || true
harness_wine "$PWD/out/mingw-gui/wine-prefix"
export QT_QPA_PLATFORM=windows
# One wineserver for the whole run; its first program starts Wine's services, which would hold
# the standard streams of a test program started first (see tools/win-test.sh).
wineserver -p || true
trap harness_cleanup EXIT
wine cmd.exe /c exit </dev/null >/dev/null 2>&1

start=$SECONDS
cmake --preset mingw-gui >out/mingw-gui-configure.log 2>&1 || {
  cat out/mingw-gui-configure.log >&2
  echo "win-app-test: FAILED: the mingw-gui preset does not configure" >&2
  exit 1
}
# test_app brings the stand-in builder and makesis, which the stand-in hands over to.
cmake --build --preset mingw-gui -j "$jobs" --target test_app
echo "win-app-test: test_app built ($((SECONDS - start)) s)"

# The first window of a server starts Wine's desktop process, which keeps the standard streams
# of the program that opened it: that test passed and still never seemed to end to ctest. One
# window first, with streams of its own.
timeout 60 wine out/mingw-gui/tests/test_app.exe \
  --gtest_filter=ProgressWindowTest.IsAFixedToolWindowWithoutTitle </dev/null >/dev/null 2>&1 ||
  echo "win-app-test: the first window did not come up within a minute" >&2

# Only the window's tests: the rest of the tree's are run by tools/win-test.sh. A test that Wine
# failed to start runs once more, named as such; a hung one fails after 40 s (the slowest takes
# about 13 s at four jobs).
start=$SECONDS
junit="$PWD/out/mingw-gui/junit-app.xml"
bash tools/wine-ctest.sh "$junit" --test-dir out/mingw-gui/tests/app -j "$jobs" --timeout 40 \
  --output-on-failure
echo "win-app-test: the window's tests passed under Wine ($((SECONDS - start)) s)"
# Why each skipped test did not run.
bash tools/skips.sh "$junit"
