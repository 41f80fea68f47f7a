#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# ctest for the Windows builds under Wine, with the given arguments and a JUnit report in JUNIT.
# Now and then Wine fails to start a program at all: it ends at once having printed nothing, not
# even GoogleTest's first line, and passes when started again. Such tests, and only they, run
# once more, each named as one that Wine failed to start. A test that ran and failed, or hung
# until its timeout, fails the run without a second try.
#
#   tools/wine-ctest.sh JUNIT CTEST_ARGUMENT...
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: tools/wine-ctest.sh JUNIT CTEST_ARGUMENT..." >&2; exit 2; }
junit=$1
shift

if ctest "$@" --output-junit "$junit"; then
  exit 0
fi

# One line per failed test: "start" when it printed nothing within a few seconds, else "ran".
verdicts=$(awk '
  function unescape(s) {
    gsub(/&lt;/, "<", s); gsub(/&gt;/, ">", s); gsub(/&quot;/, "\"", s); gsub(/&apos;/, "\047", s)
    gsub(/&amp;/, "\\&", s)
    return s
  }
  /<testcase / {
    name = $0; sub(/.*<testcase name="/, "", name); sub(/".*/, "", name)
    time = $0; sub(/.* time="/, "", time); sub(/".*/, "", time)
    failed = ($0 ~ /status="fail"/); out = ""; inside = 0
  }
  /<system-out>/ { inside = 1 }
  inside { out = out $0 }
  /<\/system-out>/ { inside = 0 }
  /<\/testcase>/ && failed {
    sub(/.*<system-out>/, "", out); sub(/<\/system-out>.*/, "", out); gsub(/[ \t\r]/, "", out)
    print ((out == "" && time + 0 < 5) ? "start" : "ran") "\t" time "\t" unescape(name)
    failed = 0
  }
' "$junit")
[ -n "$verdicts" ] || { echo "wine-ctest: ctest failed, and its report names no failed test" >&2; exit 1; }
if grep -q $'^ran\t' <<<"$verdicts"; then
  echo "wine-ctest: failed under Wine:" >&2
  grep $'^ran\t' <<<"$verdicts" | cut -f3 | sed 's/^/  /' >&2
  exit 1
fi
while IFS=$'\t' read -r _ time name; do
  echo "wine-ctest: Wine failed to start $name (no output, ended after $time s); it runs again"
done <<<"$verdicts"
ctest "$@" --rerun-failed --output-junit "$junit.rerun.xml"
