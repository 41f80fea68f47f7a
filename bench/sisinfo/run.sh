#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Times sisinfo verifying a package of about 80 MiB on all cores against sisinfo pinned to one
# core (taskset -c 0), and measures its peak memory on a package of 100 096 empty options.
# Both packages are built with our own makesis from generated scripts.
#   bench/sisinfo/run.sh [BIN_DIR]
# BIN_DIR holds makesis and sisinfo; without it they are built in Release in out/bench.
# Prints the medians of the whole-process times (RUNS runs each, default 5, after one
# warm-up), their ratio, and the peak resident memory of each run of sisinfo.
set -euo pipefail
cd "$(dirname "$0")/../.."

. bench/common.sh
runs=${RUNS:-5}
bin=${1:-}
if [ -z "$bin" ]; then
  bench_build makesis sisinfo
  bin=out/bench/program/bin
fi
bin=$(cd "$bin" && pwd)
for tool in /usr/bin/time taskset; do
  command -v "$tool" >/dev/null || { echo "$tool is missing" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/bw_bench_sisinfo_XXXXXX")
[ -n "${KEEP:-}" ] || trap 'rm -rf "$work"' EXIT
mkdir -p "$work/files"
echo "Making the files of the package in $work/files"
# 78 files of 1 MiB of random bytes, and 40 of numbered text lines (2.6 MiB each) that
# compress to about a sixth: a package of about 80 MiB.
for i in $(seq 10 87); do
  head -c 1048576 /dev/urandom >"$work/files/random$i.bin"
done
for i in $(seq 10 49); do
  seq -f "line %g of the log of a phone application, with its counters" \
      $((i * 40000)) $((i * 40000 + 39999)) >"$work/files/log$i.txt"
done
bench_files_pkg "$work"
# 100 096 empty option texts: 782 options lines of 128, the most one line may hold.
{
  printf '#{"Options"},(0x10000002),1,0,0\r\n'
  line='!('
  for i in $(seq 2 128); do line+='{""},'; done
  line+='{""})'
  for i in $(seq 782); do printf '%s\r\n' "$line"; done
} >"$work/options.pkg"
(cd "$work" && "$bin/makesis" bench.pkg bench.sis >/dev/null && "$bin/makesis" options.pkg options.sis >/dev/null)
echo "package: $(($(wc -c <"$work/bench.sis") / 1048576)) MiB from $(($(cat "$work"/files/* | wc -c) / 1048576)) MiB of files"


all_ms=$(median_ms "$bin/sisinfo" "$work/bench.sis")
one_ms=$(median_ms taskset -c 0 "$bin/sisinfo" "$work/bench.sis")
rss_all=$(peak_kib "$bin/sisinfo" "$work/bench.sis")
rss_options=$(peak_kib "$bin/sisinfo" "$work/options.sis")
echo "cores: $(nproc)"
echo "sisinfo on all cores, median: $all_ms ms"
echo "sisinfo on one core, median: $one_ms ms"
awk -v a="$all_ms" -v o="$one_ms" 'BEGIN { printf "ratio all/one: %.3f\n", a / o }'
awk -v k="$rss_all" 'BEGIN { printf "sisinfo peak RSS on the package: %.1f MiB\n", k / 1024 }'
echo "options package: $(wc -c <"$work/options.sis") bytes"
awk -v k="$rss_options" 'BEGIN { printf "sisinfo peak RSS on 100 096 empty options: %.1f MiB\n", k / 1024 }'
