#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# tools/wine-ctest.sh against a stand-in ctest that reports the failed tests of each case: only
# a run whose every failure is a start that Wine failed (no output, ended at once) runs again.
#
#   wine_ctest_test.sh TOOLS_FOLDER
set -euo pipefail
tools=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
# The stand-in: the first call writes the case's report; --rerun-failed notes that it ran.
cat >"$work/bin/ctest" <<'STANDIN'
#!/usr/bin/env bash
junit=""
while [ $# -gt 0 ]; do
  case $1 in
  --output-junit) junit=$2; shift ;;
  --rerun-failed) echo rerun >>"$CASE_DIR/calls"; exit 0 ;;
  esac
  shift
done
echo run >>"$CASE_DIR/calls"
{
  echo '<?xml version="1.0" encoding="UTF-8"?>'
  echo '<testsuite name="Linux-c++" tests="3" failures="1">'
  echo '	<testcase name="Ok.Passes" classname="Ok.Passes" time="0.2" status="run">'
  echo '		<system-out>Running main() from gtest_main.cc</system-out>'
  echo '	</testcase>'
  cat "$CASE_DIR/failed.xml"
  echo '</testsuite>'
} >"$junit"
exit 8
STANDIN
chmod +x "$work/bin/ctest"

# failed(NAME TIME OUTPUT): one failed test case of the report.
failed() {
  printf '\t<testcase name="%s" classname="%s" time="%s" status="fail">\n' "$1" "$1" "$2"
  printf '\t\t<failure message=""/>\n\t\t<system-out>%s</system-out>\n\t</testcase>\n' "$3"
}
gtest_output=$'Running main() from gtest_main.cc\nNote: Google Test filter = X\n[  FAILED  ] X'

status=0
# name | expected exit status | expected calls | the failed tests
check() {
  local name=$1 want_status=$2 want_calls=$3
  export CASE_DIR="$work/$name"
  mkdir -p "$CASE_DIR"
  cat >"$CASE_DIR/failed.xml"
  local got=0
  PATH="$work/bin:$PATH" bash "$tools/wine-ctest.sh" "$CASE_DIR/junit.xml" -j 15 \
    >"$CASE_DIR/out" 2>&1 || got=$?
  local calls
  calls=$(tr '\n' ' ' <"$CASE_DIR/calls")
  if [ "$got" -ne "$want_status" ] || [ "$calls" != "$want_calls" ]; then
    echo "FAILED $name: status $got (want $want_status), calls '$calls' (want '$want_calls')"
    sed 's/^/  /' "$CASE_DIR/out"
    status=1
  else
    echo "ok $name"
  fi
}

failed 'Texts/A.B/C  # GetParam() = C' 0.01 '' | check FailedStartRunsAgain 0 'run rerun '
grep -q 'Wine failed to start Texts/A.B/C  # GetParam() = C' "$work/FailedStartRunsAgain/out" || {
  echo "FAILED FailedStartRunsAgain: the rerun test is not named as one Wine failed to start"
  status=1
}
failed Sign.Fails 0.3 "$gtest_output" | check RealFailureIsNotRetried 1 'run '
failed Hang.Forever 20.0 "$gtest_output" | check TimeoutIsNotRetried 1 'run '
failed Silent.Hang 20.0 '' | check SilentTimeoutIsNotRetried 1 'run '
{ failed Start.Failed 0.02 ''; failed Sign.Fails 0.3 "$gtest_output"; } |
  check StartBesideARealFailureIsNotRetried 1 'run '
exit $status
