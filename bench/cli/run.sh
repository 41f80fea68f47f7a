#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Times boxwright-cli's whole build against the package builder alone on the package script
# that the build writes: what the twin adds on top of makesis (the scan, the scripts, noticing
# the builder's end, the copy and its check). Project: 40 files of 12 MiB, half random.
#   bench/cli/run.sh [PROGRAM_FOLDER]
# PROGRAM_FOLDER holds boxwright-cli and bin/makesis (another build, to compare). Without it
# the script builds both in Release in out/bench. Prints the medians of the whole-process
# times (RUNS runs each, default 7, after one warm-up) and their difference. The twin looks
# for the builder's end every 10 ms; the rest of the difference is two shell scripts with ten
# short processes between them, and the check of the copy (two checksums and the package
# reader, which inflates every file).
set -euo pipefail
cd "$(dirname "$0")/../.."

. bench/common.sh
runs=${RUNS:-7}
built=${1:-}
if [ -z "$built" ]; then
  bench_build boxwright-cli makesis
  built=out/bench/program
fi
built=$(cd "$built" && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/bw_bench_cli_XXXXXX")
[ -n "${KEEP:-}" ] || trap 'rm -rf "$work"' EXIT
mkdir -p "$work/program/bin" "$work/project/system/apps/Bench" "$work/out"
cp "$built/boxwright-cli" "$work/program/"
cp "$built/bin/makesis" "$work/program/bin/makesis.real"
cp "$built/bin/languages.bwl" "$work/program/bin/" 2>/dev/null ||
  cp bin/languages.bwl "$work/program/bin/"
for i in $(seq -w 0 19); do
  head -c 307200 /dev/urandom >"$work/project/system/apps/Bench/random$i.bin"
  # yes ends on SIGPIPE once head has enough.
  { yes "line $i of a resource text that compresses well" || true; } | head -c 307200 \
    >"$work/project/system/apps/Bench/text$i.txt"
done

# One build through a builder that keeps the script, to time the builder alone on it.
cat >"$work/program/bin/makesis" <<SCRIPT
#!/bin/sh
cp -- "\$1" '$work/kept.pkg'
exec '$work/program/bin/makesis.real' "\$1"
SCRIPT
chmod +x "$work/program/bin/makesis"
"$work/program/boxwright-cli" --project "$work/project" --dest "$work/out" --name Bench >/dev/null
mv "$work/program/bin/makesis.real" "$work/program/bin/makesis"
cp "$work/kept.pkg" "$work/program/bin/alone.pkg"
echo "$(find "$work/project" -type f | wc -l) files, $(($(du -sk "$work/project" | cut -f1) / 1024)) MiB"


run_twin() {
  "$work/program/boxwright-cli" --project "$work/project" --dest "$work/out" --name Bench
}
run_builder() { (cd "$work/program/bin" && ./makesis alone.pkg alone.sis); }

twin_ms=$(median_ms run_twin)
builder_ms=$(median_ms run_builder)
echo "boxwright-cli median: $twin_ms ms"
echo "makesis alone median: $builder_ms ms"
awk -v t="$twin_ms" -v b="$builder_ms" 'BEGIN { printf "twin adds: %.1f ms\n", t - b }'
