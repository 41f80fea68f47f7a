#!/usr/bin/env bash
# Times makesis against single-threaded gzip -6 of the same bytes, on a project of 200 files of
# about 80 MiB: a third random bytes, two thirds compressible text and structured binary.
#   bench/makesis/run.sh [MAKESIS]
# Without an argument it builds makesis in Release in out/bench. Prints the medians of the
# whole-process times (RUNS runs each, default 5, after one warm-up), their ratio against the
# target 1.2 / min(cores, 8), and makesis's peak resident memory (target 32 MiB).
set -euo pipefail
cd "$(dirname "$0")/../.."

runs=${RUNS:-5}
tool=${1:-}
if [ -z "$tool" ]; then
  cmake -S . -B out/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DBW_BUILD_GUI=OFF \
        -DBW_BUILD_TESTS=OFF >/dev/null
  cmake --build out/bench --target makesis >/dev/null
  tool=out/bench/program/bin/makesis
fi
tool=$(cd "$(dirname "$tool")" && pwd)/$(basename "$tool")
if [ ! -x /usr/bin/time ]; then
  echo "/usr/bin/time is missing: apt-get install time" >&2
  exit 1
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/bw_bench_makesis_XXXXXX")
[ -n "${KEEP:-}" ] || trap 'rm -rf "$work"' EXIT
mkdir -p "$work/files"
echo "Making 200 files in $work/files"
# 67 random files of 400 KiB, 67 text files and 66 structured binary files of about 410 KiB.
for i in $(seq -w 0 66); do
  head -c 409600 /dev/urandom >"$work/files/random$i.bin"
done
LC_ALL=C awk -v dir="$work/files" 'BEGIN {
  srand(42)
  split("alpha beta gamma delta epsilon zeta theta kappa lambda sigma omega phone menu " \
        "screen install package option language record string pointer", words, " ")
  for (f = 0; f < 67; f++) {
    out = sprintf("%s/text%02d.txt", dir, f)
    for (n = 0; n < 12500; n++)
      printf "%06d %s %s=%d %s\n", n, words[int(rand() * 21) + 1], words[int(rand() * 21) + 1],
             int(rand() * 100000), words[int(rand() * 21) + 1] > out
    close(out)
  }
}'
LC_ALL=C awk -v dir="$work/files" 'BEGIN {
  srand(7)
  for (f = 0; f < 66; f++) {
    out = sprintf("%s/table%02d.bin", dir, f)
    # Records of 16 bytes: a counter, a small value, flags and padding, as in resource tables.
    for (n = 0; n < 26000; n++)
      printf "%c%c%c%c%c%c%c%c%c%c%c%c%c%c%c%c", n % 256, int(n / 256) % 256, 0, 0,
             int(rand() * 16), 0, (n % 3 == 0) ? 255 : 0, 0, 1, 0, 0, 0, 0, 0, 0, 0 > out
    close(out)
  }
}'
total=$(cat "$work"/files/* | wc -c)
echo "$(ls "$work/files" | wc -l) files, $((total / 1048576)) MiB"

{
  printf '#{"Bench"},(0x10000001),1,0,0\r\n'
  for f in "$work"/files/*; do
    name=$(basename "$f")
    printf '"files/%s"-"!:\\system\\apps\\Bench\\%s"\r\n' "$name" "$name"
  done
} >"$work/bench.pkg"

. bench/timing.sh

run_makesis() { (cd "$work" && "$tool" bench.pkg bench.sis); }
run_gzip() { cat "$work"/files/* | gzip -6 >/dev/null; }

makesis_ms=$(median_ms run_makesis)
gzip_ms=$(median_ms run_gzip)
rss_kib=$( (cd "$work" && /usr/bin/time -v "$tool" bench.pkg bench.sis) 2>&1 >/dev/null |
  awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }')
cores=$(nproc)
used=$((cores < 8 ? cores : 8))
echo "cores: $cores"
echo "package: $(($(wc -c <"$work/bench.sis") / 1048576)) MiB"
echo "makesis median: $makesis_ms ms"
echo "gzip -6 median: $gzip_ms ms"
awk -v m="$makesis_ms" -v g="$gzip_ms" -v u="$used" \
  'BEGIN { printf "ratio: %.3f (target at most %.3f)\n", m / g, 1.2 / u }'
awk -v k="$rss_kib" 'BEGIN { printf "makesis peak RSS: %.1f MiB (target at most 32 MiB)\n", k / 1024 }'
