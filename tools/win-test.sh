#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Cross-builds the Qt-free programs and their tests for Windows with mingw-w64 and runs every
# test under Wine: the `mingw` preset. Installs what it needs; safe to run again.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/deps.sh cmake ninja-build g++-mingw-w64-x86-64-posix libz-mingw-w64-dev \
  libgcrypt-mingw-w64-dev googletest \
  wine wine64

jobs="${BW_JOBS:-$(nproc 2>/dev/null || echo 2)}"
# A prefix of our own under out/, so that no user's Wine setup is touched or relied on, and a
# Western locale, which the code page tests expect (ANSI 1252, OEM 437).
export WINEPREFIX="$PWD/out/wine-prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export LANG=C.UTF-8
unset LC_ALL
mkdir -p out
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wineboot -i
  # wineboot returns before the new prefix is set up: wait until its server has ended, or the
  # first tests would start while it is still busy.
  wineserver -w
fi
# One wineserver for the whole run: every test program would otherwise start and stop its own.
wineserver -p || true # one already running for this prefix serves as well
trap 'wineserver -k || true' EXIT
# The first program of a server starts Wine's own services, which keep the standard streams
# they were given open: a test program started first would never seem to end to CMake.
wine cmd.exe /c exit </dev/null >/dev/null 2>&1

cmake --preset mingw
cmake --build --preset mingw -j "$jobs"
# A test that Wine failed to start runs once more, named as such; one that ran and failed, or
# hung past the preset's timeout, fails the run (the Linux runs above retry nothing).
bash tools/wine-ctest.sh "$PWD/out/mingw/junit.xml" --preset mingw -j "$jobs"
# Why each skipped test did not run.
bash tools/skips.sh out/mingw/junit.xml
# The programs themselves, end to end under Wine, against the Linux build.
bash tools/win-e2e.sh
