#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Times makesis against single-threaded gzip -6 of the same bytes, on a project of 200 files of
# about 80 MiB: a third random bytes, two thirds compressible text and structured binary.
#   bench/makesis/run.sh [MAKESIS]
# Without an argument it builds makesis in Release in out/bench. Prints the medians of the
# whole-process times (RUNS runs each, default 5, after one warm-up), their ratio against the
# target 1.2 / min(cores, 8), and makesis's peak resident memory (target 32 MiB).
set -euo pipefail
cd "$(dirname "$0")/../.."

runs=${RUNS:-5}
. bench/makesis/project.sh
bench_makesis_start "$@"
bench_makesis_project


run_makesis() { (cd "$work" && "$tool" bench.pkg bench.sis); }
run_gzip() { cat "$work"/files/* | gzip -6 >/dev/null; }

makesis_ms=$(median_ms run_makesis)
gzip_ms=$(median_ms run_gzip)
rss_kib=$(cd "$work" && peak_kib "$tool" bench.pkg bench.sis)
cores=$(nproc)
used=$((cores < 8 ? cores : 8))
echo "cores: $cores"
echo "package: $(($(wc -c <"$work/bench.sis") / 1048576)) MiB"
echo "makesis median: $makesis_ms ms"
echo "gzip -6 median: $gzip_ms ms"
awk -v m="$makesis_ms" -v g="$gzip_ms" -v u="$used" \
  'BEGIN { printf "ratio: %.3f (target at most %.3f)\n", m / g, 1.2 / u }'
awk -v k="$rss_kib" 'BEGIN { printf "makesis peak RSS: %.1f MiB (target at most 32 MiB)\n", k / 1024 }'
