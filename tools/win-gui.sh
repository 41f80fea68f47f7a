#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the wizard for Windows: Qt for mingw (tools/qt-mingw.sh, cached per machine), then the
# `mingw-gui` preset's programs, each one .exe that imports nothing but system DLLs, and last
# the installer out/mingw-gui/boxwright-<version>-win64-setup.exe (packaging/windows/).
#
#   tools/win-gui.sh [TARGET...]      default: the six programs
set -euo pipefail
cd "$(dirname "$0")/.."

fail() {
  echo "win-gui: FAILED: $*" >&2
  exit 1
}

bash tools/deps.sh cmake ninja-build g++-mingw-w64-x86-64-posix libz-mingw-w64-dev googletest \
  wine wine64 nsis binutils-mingw-w64-x86-64
jobs="${BW_JOBS:-$(nproc 2>/dev/null || echo 2)}"

start=$SECONDS
BW_QT_MINGW=$(bash tools/qt-mingw.sh | tail -n 1)
export BW_QT_MINGW
echo "win-gui: Qt for mingw in $BW_QT_MINGW ($((SECONDS - start)) s)"

start=$SECONDS
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(boxwright boxwright-cli makesis sisinfo signsis sisinstall)
mkdir -p out
cmake --preset mingw-gui >out/mingw-gui-configure.log 2>&1 || {
  cat out/mingw-gui-configure.log >&2
  fail "the mingw-gui preset does not configure"
}
cmake --build --preset mingw-gui -j "$jobs" --target "${targets[@]}"
program=out/mingw-gui/program
echo "win-gui: programs built in $program ($((SECONDS - start)) s)"

# Self-contained: no DLL of Qt, of the compiler's runtime or of zlib beside the program, only
# what Windows itself brings.
for exe in "$program/boxwright.exe" "$program/boxwright-cli.exe" "$program/bin/makesis.exe" \
  "$program/bin/sisinfo.exe" "$program/bin/signsis.exe" "$program/bin/sisinstall.exe"; do
  [ -f "$exe" ] || continue
  imports=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p')
  foreign=$(grep -viE '^(kernel32|user32|gdi32|shell32|advapi32|ole32|oleaut32|comdlg32|imm32|winmm|uxtheme|dwmapi|shlwapi|version|netapi32|userenv|wtsapi32|setupapi|d3d9|d3d11|d3d12|dxgi|dwrite|d2d1|ws2_32|crypt32|bcrypt|authz|mpr|msvcrt|ntdll|comctl32|shcore|api-ms-win-[a-z0-9-]+)\.dll$' \
    <<<"$imports" || true)
  [ -z "$foreign" ] || fail "$exe imports DLLs that Windows does not bring: $foreign"
  echo "win-gui: $(basename "$exe") imports only system DLLs: $(tr '\n' ' ' <<<"$imports")"
done
if [ -f "$program/boxwright.exe" ]; then
  # The GUI subsystem (2): started from Explorer the wizard opens no console window.
  subsystem=$(x86_64-w64-mingw32-objdump -p "$program/boxwright.exe" | awk '$1 == "Subsystem" { print $2 }')
  [ "$subsystem" = 00000002 ] || fail "boxwright.exe is not a GUI program (subsystem $subsystem)"
  # The version information of the file's properties, from project(VERSION).
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' out/mingw-gui/CMakeCache.txt)
  strings -el "$program/boxwright.exe" | grep -qx "$version" ||
    fail "boxwright.exe carries no version information $version"
fi

# The installer. With targets named, only when the program folder is complete anyway; with the
# default targets a folder that lacks one of the programs fails here, and no installer ships
# without one.
if [ $# -gt 0 ] && ! bash tools/program-check.sh "$program" --windows >/dev/null 2>&1; then
  exit 0
fi
bash tools/program-check.sh "$program" --windows || fail "no installer from an incomplete program folder"
start=$SECONDS
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' out/mingw-gui/CMakeCache.txt)
installer="out/mingw-gui/boxwright-$version-win64-setup.exe"
makensis -V2 -DVERSION="$version" -DPROGRAM="$PWD/$program" -DLICENSE="$PWD/LICENSE" \
  -DICON="$PWD/app/resources/boxwright.ico" -DOUTFILE="$PWD/$installer" \
  packaging/windows/boxwright.nsi >out/mingw-gui/makensis.log 2>&1 || {
  cat out/mingw-gui/makensis.log >&2
  fail "makensis failed"
}
echo "win-gui: installer $installer ($(du -h "$installer" | cut -f1), $((SECONDS - start)) s)"
