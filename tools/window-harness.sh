# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the checks that look at the windows on a real X server (tools/x11-check.sh,
# tools/win-window-check.sh, tools/win-install-check.sh, tools/win-app-test.sh): their X
# display, window manager, Wine prefix, waits for windows, screenshots and clean-up, said once.
# The sourcing script sets `harness_name` (the prefix of its messages) first, and runs from the
# tree's root.

fail() {
  echo "$harness_name: FAILED: $*" >&2
  exit 1
}

# Runs the calling script again, with --inside and the given arguments, on an X server of its
# own: xvfb-run -a takes a display number that no other server holds.
harness_on_display() {
  exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$harness_self" --inside "$@"
}

# The programs started in the background, ended on exit; and functions to run first then.
harness_pids=()
harness_exit_hooks=()
harness_cleanup() {
  local hook pid
  for hook in "${harness_exit_hooks[@]}"; do
    "$hook" || true
  done
  for pid in "${harness_pids[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  # Only the server of the prefix this check set up, never one of the caller's.
  [ -n "${harness_prefix:-}" ] && { WINEPREFIX=$harness_prefix wineserver -k 2>/dev/null || true; }
  [ -n "${work:-}" ] && rm -rf "$work"
  return 0
}

# A work folder `work` of the check's own, gone on exit with everything started meanwhile.
harness_work() {
  work=$(mktemp -d "${TMPDIR:-/tmp}/bw-$1.XXXXXX")
  trap harness_cleanup EXIT
}

# Wine in the prefix PREFIX, made when it holds none yet, with the C.UTF-8 locale and the X
# server's own Qt platform whatever the caller chose for the offscreen window tests.
harness_wine() {
  harness_prefix=$1
  export WINEPREFIX=$1
  export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LANG=C.UTF-8
  unset LC_ALL QT_QPA_PLATFORM QT_QPA_PLATFORMTHEME
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$WINEPREFIX"
    wineboot -i >/dev/null 2>&1
    # wineboot returns before the prefix is set up; its server ends when it is.
    wineserver -w
  fi
}

# The path of a Linux file as a Windows program names it: drive Z: is the root.
winpath() { printf 'Z:%s' "${1//\//\\}"; }

# openbox on the display, once it has claimed it.
harness_window_manager() {
  openbox >"$work/openbox.log" 2>&1 &
  harness_pids+=($!)
  for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
    sleep 0.1
  done
  fail "openbox did not take the display"
}

# Waits (at most about 30 s) for a visible window whose title matches, and prints its id.
window_named() {
  local id
  for _ in $(seq 300); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1 || true)
    if [ -n "$id" ]; then
      echo "$id"
      return 0
    fi
    sleep 0.1
  done
  fail "no window named '$1' appeared"
}

# Waits (at most about 10 s) until no visible window's title matches; fails naming WHAT if one
# still does.
window_gone() {
  for _ in $(seq 100); do
    xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  fail "$2"
}

# Waits (at most about 15 s) until the program PID has ended; fails naming WHAT if it runs on.
program_ended() {
  for _ in $(seq 150); do
    kill -0 "$1" 2>/dev/null || return 0
    sleep 0.1
  done
  fail "$2"
}

# Real key events to the focused window, with time for the program to take each.
key() {
  xdotool key --clearmodifiers --delay 60 "$@"
  sleep 0.3
}

# Screenshots of the whole screen into `shots` (none when it is empty), by name.
shots=""
shot() {
  [ -n "$shots" ] || return 0
  sleep 0.5
  import -window root "$shots/$1.png"
}
