#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Fails, naming what is missing, on a program folder that lacks one of the programs every
# program folder ships: the wizard, the console twin and, in bin/, the package tools makesis,
# sisinfo and signsis with the language list. On Windows the programs end in .exe.
#
#   tools/program-check.sh FOLDER [--windows]
set -euo pipefail
[ $# -ge 1 ] && [ $# -le 2 ] || { echo "usage: tools/program-check.sh FOLDER [--windows]" >&2; exit 2; }
folder=$1
exe=""
[ "${2:-}" = --windows ] && exe=.exe
missing=()
for f in "boxwright$exe" "boxwright-cli$exe" "bin/makesis$exe" "bin/sisinfo$exe" \
  "bin/signsis$exe" bin/languages.bwl; do
  [ -f "$folder/$f" ] || missing+=("$f")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "program-check: FAILED: $folder lacks ${missing[*]}" >&2
  exit 1
fi
echo "program-check: $folder holds the wizard, the twin, makesis, sisinfo and signsis"
