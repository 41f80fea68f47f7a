#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package and tries it as a user would: lintian and the desktop validators on
# the package, then a real install with apt-get, a build of examples/hello by the installed
# boxwright-cli as a user who cannot write /usr, the wizard started from its desktop entry
# under Xvfb, and a purge that must leave nothing behind.
#
# It installs into the running system, so it runs only in CI (CI=true) or when asked:
#   bash tools/deb-test.sh --install
# BW_JOBS sets the build's parallel jobs (default: all cores); BW_SHOT_DIR, when set, keeps a
# screenshot of the installed wizard there.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${CI:-}" != "true" ] && [ "${1:-}" != "--install" ]; then
  echo "deb-test: skipped: it installs the boxwright package into this system and removes it"
  echo "deb-test: again; it runs in CI (CI=true) or when asked: bash tools/deb-test.sh --install"
  exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi
fail() {
  echo "deb-test: FAILED: $*" >&2
  exit 1
}
step() {
  echo
  echo "== $*"
}

# Never purge a boxwright that this script did not install.
if dpkg-query -W -f='${Status}' boxwright 2>/dev/null | grep -q 'install ok installed'; then
  fail "a boxwright package is installed already; remove it first (apt-get purge boxwright)"
fi

bash tools/deps.sh
export DEBIAN_FRONTEND=noninteractive

step "Building the package"
cmake --preset package >/dev/null
cmake --build --preset package -j "${BW_JOBS:-$(nproc 2>/dev/null || echo 2)}"
rm -f out/package/boxwright_*.deb
(cd out/package && cpack -G DEB)
debs=(out/package/boxwright_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single package: ${debs[*]}"
deb=${debs[0]}
dpkg-deb --info "$deb"

work=$(mktemp -d)
installed=0
cleanup() {
  if [ "$installed" -eq 1 ]; then
    echo "deb-test: removing the package after a failure" >&2
    $sudo apt-get purge -y -qq boxwright >/dev/null 2>&1 || true
  fi
  $sudo rm -rf "$work"
}
trap cleanup EXIT

step "lintian"
# Errors and warnings fail; the remaining infos are listed.
lintian_status=0
lintian --info --fail-on error,warning "$deb" >"$work/lintian.txt" 2>&1 || lintian_status=$?
grep -v '^running with root privileges' "$work/lintian.txt" || true
[ "$lintian_status" -eq 0 ] || fail "lintian found errors or warnings (exit $lintian_status)"
echo "lintian: no errors or warnings"

step "Desktop metadata in the package"
dpkg-deb -x "$deb" "$work/tree"
appstreamcli validate --no-net "$work/tree/usr/share/metainfo/org.boxwright.boxwright.metainfo.xml" ||
  fail "appstreamcli validate"
appstreamcli validate-tree --no-net "$work/tree" || fail "appstreamcli validate-tree"
desktop-file-validate "$work/tree/usr/share/applications/boxwright.desktop" ||
  fail "desktop-file-validate"
echo "desktop-file-validate: no complaint"

step "Installing with apt-get"
installed=1
$sudo apt-get install -y -qq "./$deb"
for program in boxwright boxwright-cli boxwright-makesis boxwright-sisinfo boxwright-signsis \
  boxwright-sisinstall; do
  path=$(command -v "$program") || fail "$program is not on the PATH"
  echo "$program: $path -> $(readlink -f "$path"): $("$program" --version)"
  [ -f "/usr/share/man/man1/$program.1.gz" ] || fail "no manual page for $program"
done
bash -c 'source /usr/share/bash-completion/completions/boxwright-cli && complete -p boxwright-cli' ||
  fail "the bash completion does not load"
find /usr/lib/boxwright | sort >"$work/before.txt"

step "Building examples/hello as nobody"
# The project and the home folder belong to nobody; /usr stays root's.
mkdir -p "$work/user/home" "$work/user/out"
cp -r examples/hello "$work/user/hello"
cp tests/data/sis9/test1.sis "$work/user/"
$sudo chown -R nobody "$work/user"
$sudo chmod 755 "$work"
as_nobody() {
  $sudo runuser -u nobody -- env -i PATH=/usr/bin:/bin HOME="$work/user/home" LANG=C.UTF-8 "$@"
}
as_nobody boxwright-cli --project "$work/user/hello" --dest "$work/user/out" --name Hello \
  --uid 01000001 || fail "boxwright-cli as nobody"
as_nobody boxwright-sisinfo "$work/user/out/Hello.sis" || fail "boxwright-sisinfo on Hello.sis"
as_nobody boxwright-signsis --make-cert "$work/user/me.cer" "$work/user/me.key" --cn Nobody ||
  fail "boxwright-signsis --make-cert as nobody"
as_nobody boxwright-signsis "$work/user/test1.sis" "$work/user/test1.sisx" "$work/user/me.cer" \
  "$work/user/me.key" || fail "boxwright-signsis signing as nobody"
as_nobody boxwright-signsis -o "$work/user/test1.sisx" | grep -q ': verifies$' ||
  fail "boxwright-signsis -o does not find the signature verified"
as_nobody boxwright-sisinstall --phone "$work/user/phone" --new ||
  fail "boxwright-sisinstall --new as nobody"
as_nobody boxwright-sisinstall --phone "$work/user/phone" --list ||
  fail "boxwright-sisinstall --list as nobody"
log="$work/user/home/.local/state/boxwright/log.txt"
[ -f "$log" ] || fail "no run log in the state folder: $log"
echo "run log: $log"
find /usr/lib/boxwright | sort >"$work/after.txt"
diff "$work/before.txt" "$work/after.txt" || fail "the build changed /usr/lib/boxwright"

step "The wizard from its desktop entry under Xvfb"
if command -v xvfb-run >/dev/null && command -v xdotool >/dev/null; then
  exec_line=$(sed -n 's/^Exec=//p' /usr/share/applications/boxwright.desktop)
  [ -n "$exec_line" ] || fail "the desktop entry has no Exec line"
  cat >"$work/window.sh" <<EOF
#!/usr/bin/env bash
cd "$work"
$exec_line &
pid=\$!
for _ in \$(seq 1 100); do
  window=\$(xdotool search --onlyvisible --name '^Boxwright' 2>/dev/null | head -n 1)
  [ -n "\$window" ] && break
  sleep 0.1
done
status=1
if [ -n "\$window" ]; then
  echo "window: \$(xdotool getwindowname "\$window")"
  if [ -n "${BW_SHOT_DIR:-}" ] && command -v import >/dev/null; then
    sleep 1
    import -window "\$window" "${BW_SHOT_DIR:-}/installed.png" && echo "screenshot: ${BW_SHOT_DIR:-}/installed.png"
  fi
  status=0
fi
kill \$pid 2>/dev/null
wait \$pid 2>/dev/null
exit \$status
EOF
  chmod +x "$work/window.sh"
  HOME="$work" env -u QT_QPA_PLATFORM xvfb-run -a -s '-screen 0 1024x768x24' "$work/window.sh" ||
    fail "the wizard started by \"$exec_line\" showed no window"
else
  echo "skipped: xvfb-run or xdotool is missing"
fi

step "Purging"
$sudo apt-get purge -y -qq boxwright
installed=0
[ ! -e /usr/lib/boxwright ] || fail "left behind: $(find /usr/lib/boxwright)"
for program in boxwright boxwright-cli boxwright-makesis boxwright-sisinfo boxwright-signsis \
  boxwright-sisinstall; do
  [ ! -e "/usr/bin/$program" ] && [ ! -L "/usr/bin/$program" ] || fail "left behind: /usr/bin/$program"
done
echo
echo "deb-test: all OK ($deb)"
