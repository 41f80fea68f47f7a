#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Peak memory of makesis on hostile scripts of 60 MiB: one character repeated, after a header
# line. The script's memory must stay within a small multiple of its size, whatever the
# character: one token at a time, never one per character.
#   bench/makesis/script_memory.sh [MAKESIS]
# Prints, for each character, the exit code, the peak resident memory and its ratio to the
# script's size, and the first diagnostic.
set -euo pipefail
cd "$(dirname "$0")/../.."

. bench/makesis/project.sh
bench_makesis_start "$@"
size=$((60 * 1048576))

echo "| repeated | exit | peak RSS | RSS / script | first diagnostic |"
echo "|---|---|---|---|---|"
# Brackets and NOT nest in a condition; a letter makes one long word; quotes make one long
# string; commas and options lines are the most tokens per byte.
for row in 'IF |(' 'IF |NOT ' '|a' '|""' '|,' '|!({""})'; do
  prefix=${row%%|*}
  piece=${row#*|}
  {
    printf '#{"M"},(0x10000001),1,0,0\n%s' "$prefix"
    (set +o pipefail; yes "$piece" | tr -d '\n' | head -c "$size")
  } >"$work/m.pkg"
  set +e
  stats=$( (cd "$work" && /usr/bin/time -f 'RSS %M' "$tool" m.pkg m.sis) 2>&1 >/dev/null)
  code=$?
  set -e
  rss=$(printf '%s\n' "$stats" | awk '/^RSS/ { print $2 }')
  first=$(printf '%s\n' "$stats" | grep -v '^RSS' | head -n 1 | cut -c1-90)
  bytes=$(wc -c <"$work/m.pkg")
  awk -v p="$piece" -v c="$code" -v r="$rss" -v b="$bytes" -v f="$first" 'BEGIN {
    printf "| `%s` | %d | %.1f MiB | %.2f | %s |\n", p, c, r / 1024, r * 1024 / b, f
  }'
done
