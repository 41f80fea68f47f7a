#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows installer under Wine, as a script would use it: a silent install (/S) into
# Program Files\Boxwright with its Start menu entry and its entry in the list of installed
# programs; the installed twin builds examples/hello into a sound package; the installed
# wizard starts and shows its window (Xvfb, openbox); a silent uninstall leaves no file of
# ours in Program Files and no entry in the registry's uninstall list, but the user's work
# folder %LOCALAPPDATA%\Boxwright; installed again, an uninstall by hand asks whether to remove
# that folder too, and does on Yes.
#
#   tools/win-install-check.sh [INSTALLER]    default: out/mingw-gui/boxwright-*-win64-setup.exe
#
# The installer comes from tools/win-gui.sh. A Wine prefix of its own, made anew each run, so
# that nothing from an earlier install is taken for this one's.
set -euo pipefail
self=$(realpath "$0")
given=""
if [ -n "${1:-}" ] && [ "$1" != "--inside" ]; then
  given=$(realpath -e -- "$1") || { echo "win-install-check: FAILED: no installer $1" >&2; exit 1; }
fi
cd "$(dirname "$self")/.."
tree=$PWD

harness_name=win-install-check harness_self=$self
# shellcheck source=tools/window-harness.sh
. tools/window-harness.sh

if [ "${1:-}" != "--inside" ]; then
  if [ -z "$given" ]; then
    given=$(ls out/mingw-gui/boxwright-*-win64-setup.exe 2>/dev/null | head -n 1 || true)
    [ -n "$given" ] || fail "no installer in out/mingw-gui/; tools/win-gui.sh makes it"
    given=$(realpath "$given")
  fi
  bash tools/deps.sh xvfb xauth xdotool x11-utils openbox imagemagick wine wine64
  harness_on_display "$given"
fi

installer=$2
harness_work wininst
start=$SECONDS
harness_wine "$work/prefix"
echo "win-install-check: fresh Wine prefix ($((SECONDS - start)) s)"

drive_c="$WINEPREFIX/drive_c"
folder="$drive_c/Program Files/Boxwright"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Boxwright'

# The uninstall entry's value, read in the registry's 64-bit view.
entry() {
  wine reg query "$uninstall_key" /v "$1" /reg:64 2>/dev/null | tr -d '\r' |
    sed -n "s/^[[:space:]]*$1[[:space:]]\+REG_[A-Z_]*[[:space:]]\+//p"
}

start=$SECONDS
wine "$(winpath "$installer")" /S >"$work/install.log" 2>&1 ||
  fail "the silent install failed: $(cat "$work/install.log")"
wineserver -w
echo "win-install-check: silent install ($((SECONDS - start)) s)"
bash tools/program-check.sh "$folder" --windows || fail "the install lacks one of the programs"
for f in uninstall.exe LICENSE.txt bin/installed.txt; do
  [ -f "$folder/$f" ] || fail "the install lacks Program Files\\Boxwright\\${f//\//\\}"
done
[ -s "$folder/bin/installed.txt" ] && fail "bin\\installed.txt is not empty"
[ -f "$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Boxwright.lnk" ] ||
  fail "no Start menu entry"
version=$(sed -n 's/^project(boxwright VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ "$(entry DisplayVersion)" = "$version" ] ||
  fail "the uninstall entry gives version '$(entry DisplayVersion)', not $version"
[ "$(entry Publisher)" = "The Boxwright developers" ] ||
  fail "the uninstall entry gives publisher '$(entry Publisher)'"
[ -n "$(entry UninstallString)" ] || fail "the uninstall entry has no UninstallString"
echo "win-install-check: installed in C:\\Program Files\\Boxwright; listed as" \
  "$(entry DisplayName) $(entry DisplayVersion) by $(entry Publisher)"

# The installed twin builds the example project.
program='C:\Program Files\Boxwright'
mkdir -p "$work/hello"
cp -r examples/hello/. "$work/hello/"
wine "$program\\boxwright-cli.exe" --project "$(winpath "$work/hello")" --name Hello \
  >"$work/twin.out" 2>&1 || fail "the installed twin failed: $(cat "$work/twin.out")"
[ -f "$work/hello/Hello.sis" ] || fail "the installed twin built no package: $(cat "$work/twin.out")"
wine "$program\\bin\\sisinfo.exe" "$(winpath "$work/hello/Hello.sis")" >"$work/sisinfo.txt" 2>&1 ||
  fail "sisinfo refuses the installed twin's package: $(cat "$work/sisinfo.txt")"
grep -q 'Hello.app' "$work/sisinfo.txt" || fail "the package lacks Hello.app"
echo "win-install-check: the installed twin built a sound Hello.sis"
# An installed copy works in the user's own folder, never in Program Files.
local_work=$(find "$drive_c/users" -path '*/AppData/Local/Boxwright/log.txt' 2>/dev/null | head -n 1)
[ -n "$local_work" ] || fail "the installed twin kept no log.txt in %LOCALAPPDATA%\\Boxwright"
[ -f "$folder/log.txt" ] && fail "the installed twin wrote log.txt into Program Files\\Boxwright"
echo "win-install-check: work folder: %LOCALAPPDATA%\\Boxwright"

# The installed wizard shows its window.
harness_window_manager
wine "$program\\boxwright.exe" >"$work/wizard.log" 2>&1 &
wizard=$!
harness_pids+=("$wizard")
main=$(window_named '^Boxwright Wizard by Orlo$')
shots=out/mingw-gui/screenshots
mkdir -p "$shots"
shot installed-main
xdotool windowactivate --sync "$main"
key alt+F4
program_ended "$wizard" "the installed wizard runs on after its window was closed"
echo "win-install-check: the installed wizard showed its window and closed"

# The uninstaller copies itself away and returns at once: wait for every Wine program.
start=$SECONDS
wine "$program\\uninstall.exe" /S >"$work/uninstall.log" 2>&1 ||
  fail "the silent uninstall failed: $(cat "$work/uninstall.log")"
wineserver -w
echo "win-install-check: silent uninstall ($((SECONDS - start)) s)"
if [ -e "$folder" ]; then
  fail "the uninstall left: $(find "$folder" | sed "s|$drive_c/||" | tr '\n' ' ')"
fi
[ -e "$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Boxwright.lnk" ] &&
  fail "the uninstall left the Start menu entry"
wine reg query "$uninstall_key" /reg:64 >/dev/null 2>&1 && fail "the uninstall left $uninstall_key"
work_folder=$(dirname "$local_work")
[ -f "$local_work" ] || fail "the silent uninstall removed the work folder %LOCALAPPDATA%\\Boxwright"
echo "win-install-check: the silent uninstall left the work folder"

# Installed again and uninstalled by hand: Enter on the confirmation's "Uninstall", then Yes to
# the question about the work folder, whose default is No.
wine "$(winpath "$installer")" /S >"$work/install.log" 2>&1 ||
  fail "the second silent install failed: $(cat "$work/install.log")"
wineserver -w
wine "$program\\uninstall.exe" >"$work/uninstall.log" 2>&1 &
# The uninstaller's window title ends in a space; the question's does not.
uninstaller=$(window_named '^Boxwright [0-9.]* Uninstall $')
xdotool windowactivate --sync "$uninstaller"
key Return
question=$(window_named '^Boxwright [0-9.]* Uninstall$')
shot uninstall-question
[ -e "$folder/boxwright.exe" ] && fail "the question came before the programs were removed"
xdotool windowactivate --sync "$question"
key y
window_gone '^Boxwright [0-9.]* Uninstall$' "the question stayed open after Yes"
xdotool windowactivate --sync "$uninstaller"
key Return
wineserver -w
[ -e "$work_folder" ] && fail "Yes to the question left the work folder: $(find "$work_folder" | tr '\n' ' ')"
[ -e "$folder" ] && fail "the uninstall by hand left: $(find "$folder" | tr '\n' ' ')"
echo "win-install-check: the uninstall by hand removed the work folder on Yes"
echo "win-install-check: passed"
