#!/usr/bin/env bash
# Builds everything with warnings as errors and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
cmake --preset ci
cmake --build --preset ci -j "$(nproc 2>/dev/null || echo 2)"
QT_QPA_PLATFORM=offscreen ctest --preset ci -j "$(nproc 2>/dev/null || echo 2)"
