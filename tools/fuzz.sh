#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the fuzz targets with clang's libFuzzer and sanitizers in out/fuzz and runs one of them
# on its seed corpus for a while.
#   tools/fuzz.sh TARGET SECONDS [LIBFUZZER OPTIONS...]
# TARGET is pkg, sis, pkg9 (the Symbian OS 9 script), sis9 or cert. New inputs that add
# coverage go to out/fuzz/corpus/TARGET (the stored
# seed corpus in fuzz/corpus/TARGET is only read); a crash, leak or timeout is written to
# out/fuzz/crashes/TARGET and ends the run with a non-zero status: copy it into
# fuzz/crashes/TARGET once it is mended, so that the tests run it from then on.
# JOBS (default 1) runs that many fuzzing processes side by side; each writes its log to
# out/fuzz/logs/TARGET/fuzz-N.log, so that both targets can be fuzzed at once.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -lt 2 ] || { [ "$1" != pkg ] && [ "$1" != sis ] && [ "$1" != pkg9 ] && [ "$1" != sis9 ] && [ "$1" != cert ]; }; then
  echo "usage: tools/fuzz.sh pkg|sis|pkg9|sis9|cert SECONDS [LIBFUZZER OPTIONS...]" >&2
  exit 2
fi
target=$1
seconds=$2
shift 2
jobs=${JOBS:-1}

cc=${CC:-clang-14}
cxx=${CXX:-clang++-14}
cmake -S . -B out/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
      -DBW_BUILD_GUI=OFF -DBW_BUILD_TESTS=ON -DBW_FUZZ=ON -DBW_SANITIZE=ON >/dev/null
cmake --build out/fuzz --target "${target}_fuzz" -j "${BUILD_JOBS:-6}" >/dev/null

root=$PWD
corpus=$root/out/fuzz/corpus/$target
crashes=$root/out/fuzz/crashes/$target
logs=$root/out/fuzz/logs/$target
mkdir -p "$corpus" "$crashes" "$logs"
args=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536
      -artifact_prefix="$crashes/" -print_final_stats=1)
if [ "$jobs" -gt 1 ]; then
  args+=(-jobs="$jobs" -workers="$jobs")
fi
echo "fuzzing $target for $seconds s; corpus $corpus, crashes $crashes"
# libFuzzer writes the logs of its jobs into the current folder.
cd "$logs"
exec "$root/out/fuzz/fuzz/${target}_fuzz" "${args[@]}" "$@" "$corpus" "$root/fuzz/corpus/$target"
