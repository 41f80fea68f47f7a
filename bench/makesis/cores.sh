#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# makesis on all the cores it may use against makesis pinned to one core (taskset -c 0), on the
# project of run.sh (200 files, about 80 MiB, a third incompressible).
#   bench/makesis/cores.sh [MAKESIS]
# Prints the medians of the whole-process times (RUNS runs each, default 5, after one
# warm-up), the parallel efficiency T1 / (N x TN) against the target 0.8 (TN at most
# 1.25 x T1 / N), whether both runs wrote the same bytes, and the peak memory of the run on all
# cores (target 32 MiB). On a machine shared with other work the efficiency comes out low:
# look at the load average printed with it.
set -euo pipefail
cd "$(dirname "$0")/../.."

runs=${RUNS:-5}
if ! command -v taskset >/dev/null; then
  echo "taskset is missing: apt-get install util-linux" >&2
  exit 1
fi
. bench/makesis/project.sh
bench_makesis_start "$@"
bench_makesis_project


cores=$(nproc)
run_one() { (cd "$work" && taskset -c 0 "$tool" bench.pkg one.sis); }
run_all() { (cd "$work" && "$tool" bench.pkg all.sis); }

one_ms=$(median_ms run_one)
all_ms=$(median_ms run_all)
rss_kib=$(cd "$work" && peak_kib "$tool" bench.pkg all.sis)
echo "cores: $cores; load average: $(cut -d' ' -f1-3 /proc/loadavg 2>/dev/null || echo unknown)"
echo "one core median: $one_ms ms"
echo "all cores median: $all_ms ms"
awk -v one="$one_ms" -v all="$all_ms" -v n="$cores" 'BEGIN {
  printf "speed-up: %.2f; parallel efficiency: %.2f (target at least 0.80: at most %.1f ms)\n",
         one / all, one / (n * all), 1.25 * one / n
}'
if cmp -s "$work/one.sis" "$work/all.sis"; then
  echo "same bytes: yes"
else
  echo "same bytes: NO" >&2
  exit 1
fi
awk -v k="$rss_kib" 'BEGIN { printf "peak RSS on all cores: %.1f MiB (target at most 32 MiB)\n", k / 1024 }'
