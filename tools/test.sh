#!/usr/bin/env bash
# Builds everything with warnings as errors and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
# The window tests run on the offscreen platform, also while their test lists are read.
export QT_QPA_PLATFORM=offscreen
cmake --preset ci
cmake --build --preset ci -j "$(nproc 2>/dev/null || echo 2)"
ctest --preset ci -j "$(nproc 2>/dev/null || echo 2)"
# What offscreen cannot show: the windows on a real X server with a window manager.
bash tools/x11-check.sh out/ci/program
# The Debian package, installed for real and removed again: only in CI (CI=true), or when
# asked with bash tools/deb-test.sh --install; elsewhere it says that it skipped.
bash tools/deb-test.sh
# The Qt-free programs cross-built for Windows, their tests and the end-to-end run under Wine.
bash tools/win-test.sh
