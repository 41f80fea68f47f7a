#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds everything with warnings as errors and runs every test, then the same tests under the
# address and undefined-behaviour sanitizers, the threaded ones under the thread sanitizer,
# then the static checks (tools/lint.sh), and last the Windows build's tests.
# BW_JOBS sets how many jobs each step runs at once (default: every processor).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
jobs="${BW_JOBS:-$(nproc 2>/dev/null || echo 2)}"
export BW_JOBS="$jobs"
# The window tests run on the offscreen platform, also while their test lists are read.
export QT_QPA_PLATFORM=offscreen
cmake --preset ci
cmake --build --preset ci -j "$jobs"
ctest --preset ci -j "$jobs" --output-junit "$PWD/out/ci/junit.xml"
# Why each skipped test did not run.
bash tools/skips.sh out/ci/junit.xml
# What offscreen cannot show: the windows on a real X server with a window manager.
bash tools/x11-check.sh out/ci/program
# The Debian package, installed for real and removed again: only in CI (CI=true), or when
# asked with bash tools/deb-test.sh --install; elsewhere it says that it skipped.
bash tools/deb-test.sh

echo "== sanitizers"
start=$SECONDS
cmake --preset asan
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs" --output-junit "$PWD/out/asan/junit.xml"
bash tools/skips.sh out/asan/junit.xml
echo "   clean ($((SECONDS - start)) s)"

# The threads of the package writer and reader, and the build run, under ThreadSanitizer: only
# the test programs that hold them are built.
echo "== thread sanitizer"
start=$SECONDS
cmake --preset tsan
cmake --build --preset tsan -j "$jobs" --target test_package_sis6 test_buildrun
tsan_env=(env XDG_STATE_HOME="$PWD/out/tsan/tests/state" TSAN_OPTIONS="halt_on_error=1 exitcode=66")
"${tsan_env[@]}" out/tsan/tests/test_package_sis6 --gtest_brief=1 \
  '--gtest_filter=*PayloadOrder*:Payload*:ReaderBodies.*'
"${tsan_env[@]}" out/tsan/tests/test_buildrun --gtest_brief=1
echo "   clean ($((SECONDS - start)) s)"

bash tools/lint.sh

# The Qt-free programs cross-built for Windows, their tests and the end-to-end run under Wine.
bash tools/win-test.sh

# The wizard for Windows (Qt for mingw from the per-machine cache, built on a miss), its
# installer, and both seen under Wine; the window's tests under Wine too.
echo "== the wizard for Windows"
start=$SECONDS
bash tools/win-gui.sh
bash tools/win-app-test.sh
bash tools/win-window-check.sh
bash tools/win-install-check.sh
echo "   done ($((SECONDS - start)) s)"
