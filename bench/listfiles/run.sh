#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Times the source tree scan against find(1) on a tree of 100 000 files in 1 000 folders.
#   bench/listfiles/run.sh [BENCH_LISTFILES]
# Without an argument it builds bench_listfiles in Release in out/bench. Prints the medians of
# the whole-process times (after one warm-up run each) and their ratio.
set -euo pipefail
cd "$(dirname "$0")/../.."

. bench/common.sh
runs=${RUNS:-7}
tool=${1:-}
if [ -z "$tool" ]; then
  bench_build bench_listfiles
  tool=out/bench/bench/bench_listfiles
fi

tree=$(mktemp -d "${TMPDIR:-/tmp}/bw_bench_XXXXXX")
trap 'rm -rf "$tree"' EXIT
echo "Making 100000 files in 1000 folders in $tree"
for d in $(seq -w 0 999); do
  mkdir -p "$tree/d$d"
  (cd "$tree/d$d" && touch f{000..099}.dat)
done

scan_count=$("$tool" "$tree")
find_count=$(find "$tree" -type f | wc -l)
if [ "$scan_count" -ne 100000 ] || [ "$find_count" -ne 100000 ]; then
  echo "wrong counts: bench_listfiles $scan_count, find $find_count" >&2
  exit 1
fi


scan_ms=$(median_ms "$tool" "$tree")
find_ms=$(median_ms find "$tree" -type f)
echo "bench_listfiles: median $scan_ms ms over $runs runs"
echo "find -type f:    median $find_ms ms over $runs runs"
awk -v a="$scan_ms" -v b="$find_ms" 'BEGIN { printf "ratio: %.2f (target: at most 1.50)\n", a / b }'
