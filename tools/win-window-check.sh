#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows wizard as a user sees it, under Wine on Xvfb with the openbox window manager,
# driven by real key events (xdotool): the project picked in the system's own folder dialog,
# the name typed, "Create .sis file" pressed, the progress window seen (its title bar empty,
# the busy cursor over the main window), the final message read. The package must be sound
# (sisinfo) and byte for byte the one the console twin builds for the same settings. Then a
# project laid out for Symbian OS 9 becomes a signed Hello.sisx whose signature verifies.
# Screenshots of each state stay in out/mingw-gui/screenshots/ for a person to look at.
#
#   tools/win-window-check.sh [PROGRAM_FOLDER]      default: out/mingw-gui/program
#
# The program folder comes from tools/win-gui.sh.
set -euo pipefail
self=$(realpath "$0")
given=""
if [ -n "${1:-}" ] && [ "$1" != "--inside" ]; then
  given=$(realpath -e -- "$1") || { echo "win-window-check: FAILED: no program folder $1" >&2; exit 1; }
fi
cd "$(dirname "$self")/.."
tree=$PWD

harness_name=win-window-check harness_self=$self
# shellcheck source=tools/window-harness.sh
. tools/window-harness.sh
# shellcheck source=tools/form-keys.sh
. tools/form-keys.sh

if [ "${1:-}" != "--inside" ]; then
  program=${given:-$(realpath -e out/mingw-gui/program)} || fail "no program folder out/mingw-gui/program"
  bash tools/program-check.sh "$program" --windows || fail "the program folder is incomplete"
  bash tools/deps.sh xvfb xauth xdotool x11-utils openbox fonts-dejavu-core imagemagick scrot \
    xclip wine wine64 g++-mingw-w64-x86-64-posix
  harness_on_display "$program"
fi

program=$2
harness_work winwin
release() { touch "$work/program/bin/release" 2>/dev/null; } # a held builder ends at once
harness_exit_hooks+=(release)
# A Wine prefix of the check's own, kept between runs: its first setup takes a while.
harness_wine "$tree/out/mingw-gui/wine-prefix"

shots="$tree/out/mingw-gui/screenshots"
rm -rf "$shots"
mkdir -p "$shots"

# A copy of the program folder, so that the work files stay out of the build tree, with the
# builder held until the check has looked at the running build.
cp -r "$program" "$work/program"
mv "$work/program/bin/makesis.exe" "$work/program/bin/makesis.held.exe"
x86_64-w64-mingw32-g++-posix -std=c++20 -municode -static -O1 \
  -o "$work/program/bin/makesis.exe" tools/win-window-check/heldbuilder.cpp ||
  fail "the held builder does not build"
# The same project twice: one for the window, one for the twin.
for side in window twin; do
  mkdir -p "$work/$side/Hello Src"
  cp -r examples/hello/. "$work/$side/Hello Src/"
  mkdir -p "$work/$side/Hello Src/Ärger"
  printf 'text' >"$work/$side/Hello Src/Ärger/Éclair.txt"
done

harness_window_manager

wine "$work/program/boxwright.exe" >"$work/wizard.log" 2>&1 &
wizard=$!
harness_pids+=("$wizard")
main=$(window_named '^Boxwright Wizard by Orlo$')
xdotool windowactivate --sync "$main"
shot main-start

# active_again WHEN WINDOW WHAT: after a dialog, without a click, WINDOW is active again.
active_again() {
  local active=""
  for _ in $(seq 50); do
    active=$(xdotool getactivewindow 2>/dev/null || true)
    [ "$active" = "$2" ] && return 0
    sleep 0.1
  done
  fail "$1 $3 is not active again (active: ${active:-none})"
}

# copied KEYS...: what the focused box gives after the keys and Ctrl+A Ctrl+C.
copied() {
  printf '' | xclip -selection clipboard
  key "$@" ctrl+a ctrl+c
  sleep 0.3
  xclip -o -selection clipboard 2>/dev/null || true
}

# keys_reach_main WHEN NAME: after a dialog, without a click, the main window is active again
# and keys reach it: Alt+N and a copy give back the name box's text NAME.
keys_reach_main() {
  active_again "$1" "$main" "the main window"
  local got
  got=$(copied alt+n)
  [ "$got" = "$2" ] || fail "$1 keys do not reach the main window (the name box gave '$got')"
  echo "win-window-check: $1 the main window is active and takes keys"
}

# The system's own file dialog of "Take from a file", cancelled.
key alt+t
window_named '^Open a sis file$' >/dev/null
shot take-from-a-file
key Escape
window_gone '^Open a sis file$' "the file dialog stayed open after Escape"
keys_reach_main "after the file dialog," Name

form_fill "$main" '^Select Folder$' "$(winpath "$work/window/Hello Src")" Hello
form_press_create

# The build waits for the held builder, with the progress window shown: the wizard's one
# window besides the main one, its title bar empty (SetWindowTextW).
progress=""
for _ in $(seq 150); do
  for id in $(xdotool search --onlyvisible --class '^boxwright\.exe$' 2>/dev/null); do
    [ "$id" = "$main" ] && continue
    [ -z "$(xdotool getwindowname "$id" 2>/dev/null)" ] && progress=$id
  done
  [ -n "$progress" ] && break
  sleep 0.1
done
[ -n "$progress" ] || fail "no progress window while the builder runs; log: $(cat "$work/wizard.log")"
title=$(xprop -id "$progress" _NET_WM_NAME)
echo "win-window-check: progress window: $title"
[ "$title" = '_NET_WM_NAME(UTF8_STRING) = ' ] || fail "the progress window has a title: $title"
shot progress
# The pointer over the main window shows the busy cursor (scrot draws the pointer in).
eval "$(xdotool getwindowgeometry --shell "$main")"
# Below the progress window, over the main window's file list.
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT * 4 / 5))
sleep 0.8
scrot --pointer --overwrite "$shots/busy-cursor.png"
touch "$work/program/bin/release"

done_box=$(window_named '^Done\.$')
xdotool windowactivate --sync "$done_box"
shot final-message
# A message box copies its text with Ctrl+C; Wine hands it to the X clipboard.
key ctrl+c
sleep 0.5
message=$(xclip -o -selection clipboard 2>/dev/null | tr -d '\r' || true)
echo "win-window-check: final message: $(tr '\n' ' ' <<<"$message")"
grep -q 'Sis file created' <<<"$message" || fail "the final message is not the success: $message"
key Return

package="$work/window/Hello Src/Hello.sis"
for _ in $(seq 100); do
  [ -f "$package" ] && grep -q 'All OK' "$work/program/log.txt" 2>/dev/null && break
  sleep 0.1
done
[ -f "$package" ] || fail "no package at $package; log: $(cat "$work/program/log.txt" 2>/dev/null)"
wine "$work/program/bin/sisinfo.exe" "$(winpath "$package")" >"$work/sisinfo.txt" 2>&1 ||
  fail "sisinfo refuses the package: $(cat "$work/sisinfo.txt")"
grep -q 'Hello.app' "$work/sisinfo.txt" || fail "the package lacks Hello.app: $(cat "$work/sisinfo.txt")"
echo "win-window-check: package is sound: $(grep -c . "$work/sisinfo.txt") lines of sisinfo"
shot main-after

# The twin, same settings: the project folder, its own default destination, the name.
wine "$work/program/boxwright-cli.exe" --project "$(winpath "$work/twin/Hello Src")" --name Hello \
  >"$work/twin.out" 2>&1 || fail "the twin failed: $(cat "$work/twin.out")"
twin="$work/twin/Hello Src/Hello.sis"
[ -f "$twin" ] || fail "the twin left no package at $twin: $(cat "$work/twin.out")"
cmp "$package" "$twin" || fail "the window's package and the twin's differ"
echo "win-window-check: the window's package is the twin's, byte for byte ($(stat -c %s "$package") bytes)"

# A project laid out for Symbian OS 9: the vendor row, the user's certificate made in
# %LOCALAPPDATA%\Boxwright, the package signed and delivered as Hello.sisx.
mkdir -p "$work/window/Hello9/sys/bin" "$work/window/Hello9/resource/apps" \
  "$work/window/Hello9/private/10003a3f/import/apps"
printf 'exe' >"$work/window/Hello9/sys/bin/hello.exe"
printf 'rsc' >"$work/window/Hello9/resource/apps/hello.rsc"
printf 'reg' >"$work/window/Hello9/private/10003a3f/import/apps/hello_reg.rsc"
form_pick_project "$main" '^Select Folder$' "$(winpath "$work/window/Hello9")" symbian9-
keys_reach_main "after the folder dialog," Hello

# The certificate dialog's "...": the system's dialog over it, cancelled; the certificate
# dialog takes keys again, and once it is cancelled the main window does.
key alt+f
cert=$(window_named '^Certificate$')
key alt+o alt+c Tab Return
window_named '^Choose the certificate$' >/dev/null
shot choose-the-certificate
key Escape
window_gone '^Choose the certificate$' "the certificate's file dialog stayed open after Escape"
active_again "after the certificate's file dialog," "$cert" "the certificate dialog"
key alt+c ctrl+a
xdotool type --delay 20 "probe"
got=$(copied)
[ "$got" = probe ] || fail "keys do not reach the certificate dialog after its file dialog ('$got')"
echo "win-window-check: after the certificate's file dialog, the certificate dialog takes keys"
key Escape
window_gone '^Certificate$' "the certificate dialog stayed open after Escape"
keys_reach_main "after the certificate dialog," Hello
form_symbian9_create Orlo E0001234
done_box=$(window_named '^Done\.$')
xdotool windowactivate --sync "$done_box"
shot final-message-symbian9
key Return
signed="$work/window/Hello9/Hello.sisx"
for _ in $(seq 100); do
  [ -f "$signed" ] && grep -q 'All OK' "$work/program/log.txt" 2>/dev/null && break
  sleep 0.1
done
[ -f "$signed" ] || fail "no signed package at $signed; log: $(cat "$work/program/log.txt" 2>/dev/null)"
wine "$work/program/bin/sisinfo.exe" "$(winpath "$signed")" >"$work/sisinfo9.txt" 2>&1 ||
  fail "sisinfo refuses the signed package: $(cat "$work/sisinfo9.txt")"
wine "$work/program/bin/signsis.exe" -o "$(winpath "$signed")" >"$work/signature.txt" 2>&1 ||
  fail "the signature does not verify: $(cat "$work/signature.txt")"
echo "win-window-check: signed package Hello.sisx is sound and its signature verifies"

keys_reach_main "after the message box," Hello

# Closing the main window ends the program.
key alt+F4
program_ended "$wizard" "the wizard runs on after its main window was closed"
echo "win-window-check: passed; screenshots in out/mingw-gui/screenshots/"
