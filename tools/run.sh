#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds Boxwright and starts the wizard. Without a display it builds the sample project with
# the command-line twin instead and lists the package.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
cmake --preset dev >/dev/null
cmake --build --preset dev -j "$(nproc 2>/dev/null || echo 2)"

program=out/dev/program
echo "Built the program folder $program:"
ls -1 "$program" "$program/bin" | sed 's/^/  /'

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -x "$program/boxwright" ]; then
  exec "$program/boxwright"
fi

if [ ! -x "$program/boxwright-cli" ] || [ ! -d examples/hello ]; then
  echo "Neither the window nor a run of boxwright-cli on examples/hello is possible here." >&2
  exit 1
fi
echo
if [ -x "$program/boxwright" ]; then
  echo "No display found: building examples/hello with boxwright-cli instead."
else
  echo "The window was not built: building examples/hello with boxwright-cli instead."
fi
out=out/dev/examples
mkdir -p "$out"
"$program/boxwright-cli" --project examples/hello --dest "$out" --name Hello --uid 01000001
echo
"$program/bin/sisinfo" "$out/Hello.sis"
if [ -x "$program/boxwright" ]; then
  echo
  if command -v xvfb-run >/dev/null 2>&1; then
    echo "To see the window without a display: xvfb-run -a $program/boxwright"
  else
    echo "To see the window without a display: Xvfb :99 & DISPLAY=:99 $program/boxwright"
  fi
fi
