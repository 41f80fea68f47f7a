# SPDX-License-Identifier: GPL-3.0-or-later
# What the makesis benchmark scripts share; source it from the top of the tree.
. bench/common.sh

# bench_makesis_start [MAKESIS]: checks for /usr/bin/time, sets `tool` (building makesis in
# Release in out/bench when none is given) and `work`, a fresh folder removed at exit unless
# KEEP is set.
bench_makesis_start() {
  if [ ! -x /usr/bin/time ]; then
    echo "/usr/bin/time is missing: apt-get install time" >&2
    exit 1
  fi
  tool=${1:-}
  if [ -z "$tool" ]; then
    bench_build makesis
    tool=out/bench/program/bin/makesis
  fi
  tool=$(cd "$(dirname "$tool")" && pwd)/$(basename "$tool")
  work=$(mktemp -d "${TMPDIR:-/tmp}/bw_bench_makesis_XXXXXX")
  [ -n "${KEEP:-}" ] || trap 'rm -rf "$work"' EXIT
}

# Makes $work/files (200 files of about 80 MiB: a third random bytes, two thirds compressible
# text and structured binary) and $work/bench.pkg naming them.
bench_makesis_project() {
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

  bench_files_pkg "$work"

}
