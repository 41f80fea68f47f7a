# SPDX-License-Identifier: GPL-3.0-or-later
# Whole-process timing for the benchmark scripts; source it, then set `runs`.

# Nanoseconds of one whole run of the command, output discarded.
time_once() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null
  end=$(date +%s%N)
  echo $((end - start))
}

# The median in milliseconds of `runs` runs of the command, after one warm-up run.
median_ms() {
  local times=()
  "$@" >/dev/null # warm-up
  for _ in $(seq "$runs"); do
    times+=("$(time_once "$@")")
  done
  printf '%s\n' "${times[@]}" | sort -n | awk '{ t[NR] = $1 } END { printf "%.1f", t[int((NR + 1) / 2)] / 1e6 }'
}
