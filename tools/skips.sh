#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Lists the skipped tests of a ctest JUnit report (ctest --output-junit FILE) with the reason
# each gave, so that a CI log shows why a test did not run:
#   tools/skips.sh FILE
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: tools/skips.sh JUNIT_FILE" >&2; exit 2; }
awk '
  function unescape(s) {
    gsub(/&lt;/, "<", s); gsub(/&gt;/, ">", s); gsub(/&quot;/, "\"", s); gsub(/&apos;/, "\047", s)
    gsub(/&amp;/, "\\&", s)
    return s
  }
  /<testcase / {
    name = $0
    sub(/.*<testcase name="/, "", name)
    sub(/".*/, "", name)
    skipped = 0; want = 0; reason = ""
  }
  /<skipped / { skipped = 1 }
  # gtest prints "FILE:LINE: Skipped" and the reason on the lines after it.
  want && /^\[  SKIPPED \]/ { want = 0 }
  want { reason = reason (reason == "" ? "" : " ") $0 }
  /: Skipped$/ { want = 1 }
  /<\/testcase>/ {
    if (skipped) {
      count++
      printf "  %s: %s\n", unescape(name), reason == "" ? "(no reason given)" : unescape(reason)
    }
  }
  END { printf "%d skipped\n", count }
' "$1"
