#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks the wizard on a real X server, where the offscreen platform of the window tests cannot
# look: Xvfb with the openbox window manager, the windows driven by real key events (xdotool).
# It builds a package from the window, from the project folder's "..." button to the message
# "Sis file created.", and checks on the way: the progress window's title bar is empty
# (_NET_WM_NAME, read with xprop); Space pressed twice more while the builder runs ends
# nothing; minimising the progress window leaves the main window restored after the run; the
# package in the destination is sound (the program's own sisinfo). Then it builds a project
# laid out for Symbian OS 9 through the vendor row into a signed Hello.sisx, whose signature
# verifies.
#
#   tools/x11-check.sh [PROGRAM_FOLDER]      default: out/ci/program
#
# With X11_CHECK_SHOTS=DIR it also saves screenshots of each state into DIR; QT_SCALE_FACTOR
# is passed on to the wizard as it stands. With X11_CHECK_README_SHOT=FILE it saves the main
# window, a project chosen and the name typed, as the PNG FILE: the README's picture, kept in
# docs/main-window.png.
set -euo pipefail
self=$(realpath "$0")
# A program folder that the caller names is taken from the caller's folder.
given=""
if [ -n "${1:-}" ] && [ "$1" != "--inside" ]; then
  given=$(realpath -e -- "$1") || { echo "x11-check: FAILED: no program folder $1" >&2; exit 1; }
fi
# Named from the caller's folder too.
if [ -n "${X11_CHECK_README_SHOT:-}" ] && [ "${1:-}" != "--inside" ]; then
  X11_CHECK_README_SHOT=$(realpath -m -- "$X11_CHECK_README_SHOT")
  export X11_CHECK_README_SHOT
fi
cd "$(dirname "$self")/.."
harness_name=x11-check harness_self=$self
# shellcheck source=tools/window-harness.sh
. tools/window-harness.sh
# shellcheck source=tools/form-keys.sh
. tools/form-keys.sh

if [ "${1:-}" != "--inside" ]; then
  program=${given:-$(realpath -e out/ci/program)} || fail "no program folder out/ci/program"
  bash tools/program-check.sh "$program" || fail "the program folder is incomplete"
  packages=(xvfb xauth xdotool x11-utils openbox fonts-dejavu-core)
  [ -n "${X11_CHECK_SHOTS:-}${X11_CHECK_README_SHOT:-}" ] && packages+=(imagemagick)
  bash tools/deps.sh "${packages[@]}"
  harness_on_display "$program"
fi

program=$2
harness_work x11
release() { touch "$work/release"; } # a held builder ends at once
harness_exit_hooks+=(release)
shots=${X11_CHECK_SHOTS:-}
[ -n "$shots" ] && mkdir -p "$shots"

# A copy of the program folder, so that the run log and the generated files stay out of the
# build tree, and a project whose names need more than ASCII.
cp -r "$program" "$work/program"
# The program's builder, held until the check has looked at the running build.
mv "$work/program/bin/makesis" "$work/program/bin/makesis.held"
{
  echo '#!/bin/sh'
  echo 'i=0'
  echo "while [ ! -e '$work/release' ] && [ \$i -lt 600 ]; do sleep 0.1; i=\$((i + 1)); done"
  echo 'exec ./makesis.held "$@"'
} >"$work/program/bin/makesis"
chmod +x "$work/program/bin/makesis"
mkdir -p "$work/home" "$work/Hello Src/system/apps/Hello" "$work/Hello Src/Ärger"
printf 'app' >"$work/Hello Src/system/apps/Hello/Hello.app"
printf 'rsc' >"$work/Hello Src/system/apps/Hello/Hello.rsc"
printf 'text' >"$work/Hello Src/Ärger/Éclair.txt"
# The X server's own platform, whatever the caller chose for the window tests.
unset QT_QPA_PLATFORM QT_QPA_PLATFORMTHEME
export HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"

harness_window_manager

"$work/program/boxwright" >"$work/wizard.log" 2>&1 &
wizard=$!
harness_pids+=("$wizard")
main=$(window_named '^Boxwright Wizard by Orlo$')
xdotool windowactivate --sync "$main"
shot main-start

form_fill "$main" '^Find Directory$|^Choose' "$work/Hello Src/" Hello
if [ -n "${X11_CHECK_README_SHOT:-}" ]; then
  sleep 0.5
  mkdir -p "$(dirname "$X11_CHECK_README_SHOT")"
  # The window with its frame, without the metadata that would change it from run to run.
  import -frame -window "$main" -strip "png:$X11_CHECK_README_SHOT"
  echo "x11-check: saved the main window as $X11_CHECK_README_SHOT"
fi
form_press_create

# The build waits for the held builder, with the progress window shown and active.
progress=""
for _ in $(seq 100); do
  for id in $(xdotool search --onlyvisible --pid "$wizard" 2>/dev/null); do
    if xprop -id "$id" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q _NET_WM_WINDOW_TYPE_UTILITY; then
      progress=$id
    fi
  done
  [ -n "$progress" ] && break
  sleep 0.1
done
[ -n "$progress" ] || fail "no progress window while the builder runs"
shot running
title=$(xprop -id "$progress" _NET_WM_NAME)
echo "x11-check: progress window: $title"
[ "$title" = "_NET_WM_NAME(UTF8_STRING) = " ] || fail "the progress window has a title: $title"

# A second and third Space, meant for "Create .sis file", reach the progress list.
key space space
sleep 0.5
kill -0 "$wizard" 2>/dev/null || fail "Space during the build ended the program"
xdotool search --onlyvisible --pid "$wizard" 2>/dev/null | grep -qx "$progress" ||
  fail "the progress window went away after Space"

# Minimised, the progress window may take the main window with it (openbox does).
xdotool windowminimize "$progress"
sleep 0.5
echo "x11-check: minimised the progress window; main window:" \
  "$(xprop -id "$main" WM_STATE | sed -n 's/.*window state: //p')"
touch "$work/release"

done_box=$(window_named '^Done\.$')
shot final-message
state=$(xprop -id "$main" WM_STATE | sed -n 's/.*window state: //p')
echo "x11-check: with the final message, main window: $state"
[ "$state" = Normal ] || fail "the main window is not restored after the run: $state"
xdotool windowactivate --sync "$done_box"
key Return

package="$work/Hello Src/Hello.sis"
for _ in $(seq 100); do
  [ -f "$package" ] && grep -q 'All OK' "$work/program/log.txt" 2>/dev/null && break
  sleep 0.1
done
[ -f "$package" ] || fail "no package at $package; log: $(cat "$work/program/log.txt")"
"$work/program/bin/sisinfo" "$package" >"$work/sisinfo.txt" ||
  fail "sisinfo refuses the package: $(cat "$work/sisinfo.txt")"
grep -q 'Hello.app' "$work/sisinfo.txt" || fail "the package lacks Hello.app: $(cat "$work/sisinfo.txt")"
echo "x11-check: package $(basename "$package") is sound: $(grep -c . "$work/sisinfo.txt") lines of sisinfo"
shot main-after

# A project laid out for Symbian OS 9: the window shows the vendor row, makes the user's
# certificate and signs the package, which lands as Hello.sisx.
mkdir -p "$work/Hello9/sys/bin" "$work/Hello9/resource/apps" \
  "$work/Hello9/private/10003a3f/import/apps"
printf 'exe' >"$work/Hello9/sys/bin/hello.exe"
printf 'rsc' >"$work/Hello9/resource/apps/hello.rsc"
printf 'reg' >"$work/Hello9/private/10003a3f/import/apps/hello_reg.rsc"
form_pick_project "$main" '^Find Directory$|^Choose' "$work/Hello9/" symbian9-
xdotool windowactivate --sync "$main"
form_symbian9_create Orlo E0001234
done_box=$(window_named '^Done\.$')
xdotool windowactivate --sync "$done_box"
key Return
signed="$work/Hello9/Hello.sisx"
for _ in $(seq 100); do
  [ -f "$signed" ] && grep -q 'All OK' "$work/program/log.txt" 2>/dev/null && break
  sleep 0.1
done
[ -f "$signed" ] || fail "no signed package at $signed; log: $(cat "$work/program/log.txt")"
"$work/program/bin/sisinfo" "$signed" >"$work/sisinfo9.txt" ||
  fail "sisinfo refuses the signed package: $(cat "$work/sisinfo9.txt")"
"$work/program/bin/signsis" -o "$signed" >"$work/signature.txt" ||
  fail "the signature does not verify: $(cat "$work/signature.txt")"
[ -f "$HOME/.local/state/boxwright/certificate.pem" ] || fail "no certificate made for the user"
echo "x11-check: signed package $(basename "$signed") is sound and its signature verifies"

# Closing the main window ends the program.
xdotool windowactivate --sync "$main"
key alt+F4
program_ended "$wizard" "the wizard runs on after its main window was closed"
echo "x11-check: passed"
