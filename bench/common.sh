# SPDX-License-Identifier: GPL-3.0-or-later
# What the benchmark scripts share: the Release build, whole-process timing, peak memory and
# the package script of a folder of files. Source it from the top of the tree; set `runs`
# before median_ms.

# bench_build TARGET...: builds the targets in Release in out/bench, without the window and
# the tests, on BUILD_JOBS jobs (default 6).
bench_build() {
  cmake -S . -B out/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DBW_BUILD_GUI=OFF \
        -DBW_BUILD_TESTS=OFF >/dev/null
  cmake --build out/bench --target "$@" -j "${BUILD_JOBS:-6}" >/dev/null
}

# The peak resident memory in KiB of one run of the command, its output discarded.
peak_kib() {
  /usr/bin/time -v "$@" 2>&1 >/dev/null |
    awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }'
}

# bench_files_pkg WORK: writes WORK/bench.pkg, a package script that installs every file of
# WORK/files.
bench_files_pkg() {
  {
    printf '#{"Bench"},(0x10000001),1,0,0\r\n'
    for f in "$1"/files/*; do
      name=$(basename "$f")
      printf '"files/%s"-"!:\\system\\apps\\Bench\\%s"\r\n' "$name" "$name"
    done
  } >"$1/bench.pkg"
}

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
