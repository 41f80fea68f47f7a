#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# End to end under Wine, after tools/win-test.sh has built the mingw preset: the console twin
# in a program folder whose name cmd.exe would take apart, with the real makesis.exe and the
# hidden go.bat / del.bat, on a project in such a folder too. The package must hold the same
# records and data as the Linux build of the same project, a project folder that the ANSI
# code page cannot hold must be refused by name, and makesis.exe must give the Linux bytes for
# the reference script. Expects WINEPREFIX set and a wineserver running (win-test.sh does both).
set -euo pipefail
cd "$(dirname "$0")/.."

win=out/mingw/program
linux=out/ci/program
if [ ! -x "$linux/boxwright-cli" ] || [ ! -x "$linux/bin/makesis" ] || [ ! -x "$linux/bin/sisinfo" ]; then
  cmake --preset ci >/dev/null
  cmake --build --preset ci -j "${BW_JOBS:-2}" --target boxwright-cli makesis sisinfo
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
drive_c="$WINEPREFIX/drive_c"
prog_unix="$drive_c/Program Files/My Tools (x86) & Co/100%"
prog_win='C:\Program Files\My Tools (x86) & Co\100%'
rm -rf "$drive_c/Program Files/My Tools (x86) & Co" "$drive_c/bw-e2e"
mkdir -p "$prog_unix/bin"
cp "$win/boxwright-cli.exe" "$prog_unix/"
cp "$win/bin/makesis.exe" "$win/bin/sisinfo.exe" "$win/bin/languages.bwl" "$prog_unix/bin/"

project_name='My Proj (1) & 50% café'
mkdir -p "$drive_c/bw-e2e/$project_name" "$drive_c/bw-e2e/out é & (2)"
cp -r examples/hello/. "$drive_c/bw-e2e/$project_name/"
mkdir -p "$work/project" "$work/out"
cp -r examples/hello/. "$work/project/"

fail() {
  echo "win-e2e: $*" >&2
  exit 1
}

echo "win-e2e: building in $prog_win"
wine "$prog_win\\boxwright-cli.exe" --project "C:\\bw-e2e\\$project_name" \
  --dest 'C:\bw-e2e\out é & (2)' --name Hello --uid 10203040 --popup 'Hi' \
  >"$work/win.out" 2>"$work/win.err" || fail "the Windows build failed: $(cat "$work/win.out" "$work/win.err")"
grep -q '^Sis file created\.' "$work/win.out" || fail "no success line: $(cat "$work/win.out")"
"$linux/boxwright-cli" --project "$work/project" --dest "$work/out" --name Hello --uid 10203040 \
  --popup 'Hi' >"$work/linux.out" 2>&1 || fail "the Linux build failed: $(cat "$work/linux.out")"

win_sis="$drive_c/bw-e2e/out é & (2)/Hello.sis"
[ -f "$win_sis" ] || fail "no package at $win_sis"
for f in go.bat del.bat temp.pkg temp.sis res.txt; do
  [ ! -e "$prog_unix/bin/$f" ] || fail "the finishing script left bin\\$f behind"
done

# The records and the data, whatever order each system lists the project's files in: the
# header fields that depend on that order (checksum, block offsets, record offsets) are left
# out, the rest is compared sorted, and the extracted files byte for byte. The popup file's
# source name is the one difference by design: it is written PopUp.txt on Windows.
listing() {
  "$linux/bin/sisinfo" "$1" | grep -v -e '^Checksum:' -e '^Blocks:' -e '^Package:' \
    | sed -e 's/^  0x[0-9A-F]*  /  /' -e 's/ at 0x[0-9A-F]*,/,/' -e 's/"PopUp\.txt"/"popup.txt"/' \
    | sort
}
listing "$win_sis" >"$work/win.list"
listing "$work/out/Hello.sis" >"$work/linux.list"
diff -u "$work/linux.list" "$work/win.list" || fail "the packages' records differ"
"$linux/bin/sisinfo" -x "$work/x-win" "$win_sis" >/dev/null
"$linux/bin/sisinfo" -x "$work/x-linux" "$work/out/Hello.sis" >/dev/null
if [ -f "$work/x-win/PopUp.txt" ]; then
  mv "$work/x-win/PopUp.txt" "$work/x-win/popup.txt"
fi
diff -r "$work/x-linux" "$work/x-win" || fail "the packages' data differ"
[ "$(stat -c %s "$win_sis")" = "$(stat -c %s "$work/out/Hello.sis")" ] || fail "the sizes differ"
echo "win-e2e: same records and data as the Linux build"

# A letter that the ANSI code page (1252 here) lacks: refused by name before any build.
bad='C:\bw-e2e\Proj ł'
mkdir -p "$drive_c/bw-e2e/Proj ł"
cp -r examples/hello/. "$drive_c/bw-e2e/Proj ł/"
if wine "$prog_win\\boxwright-cli.exe" --project "$bad" --dest 'C:\bw-e2e' \
  >"$work/bad.out" 2>"$work/bad.err"; then
  fail "a project folder the code page cannot hold was built"
fi
grep -qF "error: The source path has a letter that the system's code page cannot hold: $bad\\" \
  "$work/bad.err" || fail "the refusal does not name the folder: $(cat "$work/bad.err")"
echo "win-e2e: $bad refused by name"

# makesis.exe on the reference script gives the Linux bytes, and names the script and the
# package in one encoding (UTF-8 when redirected) however the folder is spelled.
ref=tests/data/makesis-2.0
mkdir -p "$drive_c/bw-e2e/ref é" "$work/ref"
# The sample wraps its minor version (0x94123), which makesis refuses: the stored value instead.
for to in "$drive_c/bw-e2e/ref é" "$work/ref"; do
  sed 's/0x94123/0x4123/' "$ref/test.pkg" >"$to/test.pkg"
  cp "$ref/test.txt" "$to/"
done
wine "$prog_win\\bin\\makesis.exe" 'C:\bw-e2e\ref é\test.pkg' >"$work/mk.out" 2>&1 \
  || fail "makesis.exe failed: $(cat "$work/mk.out")"
"$linux/bin/makesis" "$work/ref/test.pkg" >/dev/null
cmp "$drive_c/bw-e2e/ref é/test.sis" "$work/ref/test.sis" || fail "makesis.exe gives other bytes"
printf 'Processing C:\\bw-e2e\\ref é\\test.pkg...\nCreated C:\\bw-e2e\\ref é\\test.sis\n' >"$work/mk.expected"
cmp "$work/mk.expected" "$work/mk.out" || fail "makesis.exe's output: $(od -c "$work/mk.out" | head)"
echo "win-e2e: makesis.exe gives the Linux bytes for the reference script, its lines in UTF-8"
rm -rf "$drive_c/Program Files/My Tools (x86) & Co" "$drive_c/bw-e2e"
