#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds a static Qt for 64-bit Windows once per machine, from Debian's own source of the
# installed qt6-base-dev, with the tree's mingw-w64 toolchain; the window's Windows build links
# against it. Prints the install prefix on its last line.
#
#   tools/qt-mingw.sh            build if needed, print the prefix
#   tools/qt-mingw.sh --prefix   print the prefix the cache would hold, build nothing
#
# The result lives outside the clone, under BW_QT_MINGW_CACHE (default
# /var/cache/boxwright/qt-mingw), in a folder keyed by the Qt version, the compiler's version,
# this script, its patches and the toolchain file: a change of any gives a new build, and a hit
# costs nothing. BW_JOBS sets the build's job count.
set -euo pipefail
self=$(realpath "$0")
tree=$(cd "$(dirname "$self")/.." && pwd)
shopt -s nullglob
patches=("$tree"/tools/qt-mingw/*.patch)
shopt -u nullglob
toolchain="$tree/cmake/mingw-w64.cmake"

say() { echo "qt-mingw: $*" >&2; }
fail() {
  say "FAILED: $*"
  exit 1
}

bash "$tree/tools/deps.sh" qt6-base-dev g++-mingw-w64-x86-64-posix libz-mingw-w64-dev \
  cmake ninja-build dpkg-dev wine wine64 >&2

debian_version=$(dpkg-query -W -f='${Version}' qt6-base-dev)
# 6.4.2+dfsg-10 -> 6.4.2
qt_version=${debian_version#*:}
qt_version=${qt_version%%[+~-]*}
compiler=$(x86_64-w64-mingw32-g++-posix --version | head -n 1)
key=$( {
  echo "$debian_version"
  echo "$compiler"
  cat "$self" "$toolchain" "${patches[@]}"
} | sha256sum | cut -c1-16)
root=${BW_QT_MINGW_CACHE:-/var/cache/boxwright/qt-mingw}
prefix="$root/$qt_version-$key"
if [ "${1:-}" = "--prefix" ]; then
  echo "$prefix"
  exit 0
fi
[ -f "$prefix/.complete" ] && { echo "$prefix"; exit 0; }

mkdir -p "$root" || fail "cannot create the cache folder $root"
# Two runs at once: the second waits for the first and then takes its result.
exec 9>"$prefix.lock" || fail "cannot write in the cache folder $root"
flock 9
[ -f "$prefix/.complete" ] && { echo "$prefix"; exit 0; }

# One build folder per key, so that what a killed run left (some 2 GB) goes with the next run.
build="$prefix.build"
rm -rf "$prefix" "$build"
mkdir "$build"
trap 'rm -rf "$build"' EXIT
start=$SECONDS

# A private apt setup: deb-src entries for the archives and suites the system already uses,
# with lists and downloads of its own, so that the system's apt state is left as it is.
apt="$build/apt"
mkdir -p "$apt/parts" "$apt/state/lists/partial" "$apt/cache/archives/partial"
: >"$apt/sources.list"
for list in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  [ -f "$list" ] || continue
  sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$list" >>"$apt/sources.list"
done
for sources in /etc/apt/sources.list.d/*.sources; do
  [ -f "$sources" ] || continue
  # deb822 stanzas: those that list "deb" among their types become deb-src stanzas.
  awk 'BEGIN { RS = ""; ORS = "\n\n" }
       /(^|\n)Types:[^\n]*[[:space:]]deb([[:space:]]|$)/ {
         sub(/(^|\n)Types:[^\n]*/, "\nTypes: deb-src"); sub(/^\n/, ""); print }' \
    "$sources" >"$apt/parts/$(basename "$sources")"
done
aptopts=(-o "Dir::Etc::sourcelist=$apt/sources.list" -o "Dir::Etc::sourceparts=$apt/parts"
         -o "Dir::State=$apt/state" -o "Dir::State::status=/var/lib/dpkg/status"
         -o "Dir::Cache=$apt/cache" -o "Debug::NoLocking=1" -o "APT::Sandbox::User=root")
# A source that offers no deb-src index fails its part of the update; the download below
# says whether the one we need was found.
apt-get "${aptopts[@]}" -qq update >"$build/apt-update.log" 2>&1 ||
  say "apt-get update reported problems (see below if the download fails)"
mkdir "$build/source"
(cd "$build/source" && apt-get "${aptopts[@]}" -qq source "qt6-base=$debian_version") \
  >"$build/apt-source.log" 2>&1 || {
  cat "$build/apt-update.log" "$build/apt-source.log" >&2
  fail "cannot fetch the source of qt6-base $debian_version"
}
src=$(find "$build/source" -mindepth 1 -maxdepth 1 -type d -name 'qt6-base-*' | head -n 1)
[ -n "$src" ] || fail "no qt6-base source folder after apt-get source"
for patch in "${patches[@]}"; do
  patch -d "$src" -p1 --forward --quiet <"$patch" || fail "$(basename "$patch") does not apply"
done
say "source of qt6-base $debian_version ready after $((SECONDS - start)) s"

jobs=${BW_JOBS:-$(nproc 2>/dev/null || echo 2)}
features=(
  # What the window needs and nothing more: no OpenGL, D-Bus, network, SQL or printing.
  -DFEATURE_opengl=OFF -DINPUT_opengl=no -DFEATURE_dbus=OFF -DFEATURE_network=OFF
  -DFEATURE_sql=OFF -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF
  -DFEATURE_testlib=ON -DFEATURE_widgets=ON -DFEATURE_gui=ON
  # Debian's source leaves out the tablet library that the Windows plugin's tablet support
  # is built on.
  -DFEATURE_tabletevent=OFF
  -DFEATURE_direct2d=OFF -DFEATURE_style_fusion=ON -DFEATURE_style_windows=ON
  -DFEATURE_style_windowsvista=ON
  # zlib from the mingw package; the other third-party parts from Qt's own copies.
  -DFEATURE_system_zlib=ON -DFEATURE_system_pcre2=OFF -DFEATURE_system_png=OFF
  -DFEATURE_system_jpeg=OFF -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_freetype=OFF
  -DFEATURE_system_doubleconversion=OFF -DFEATURE_system_libb2=OFF
)
cmake -G Ninja -S "$src" -B "$build/qt" \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF \
  -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
  "${features[@]}" >"$build/configure.log" 2>&1 || {
  tail -n 60 "$build/configure.log" >&2
  fail "Qt's configure step failed"
}
say "configured after $((SECONDS - start)) s; building with $jobs jobs"
cmake --build "$build/qt" -j "$jobs" >"$build/build.log" 2>&1 || {
  grep -B 2 -A 12 -m 5 -E 'error|FAILED' "$build/build.log" >&2 || tail -n 60 "$build/build.log" >&2
  fail "Qt's build failed"
}
cmake --install "$build/qt" >"$build/install.log" 2>&1 || {
  tail -n 30 "$build/install.log" >&2
  fail "Qt's install step failed"
}
for module in Core Gui Widgets Test; do
  [ -f "$prefix/lib/libQt6$module.a" ] || fail "the install lacks libQt6$module.a"
done
for plugin in platforms/libqwindows.a platforms/libqoffscreen.a platforms/libqminimal.a \
  styles/libqwindowsvistastyle.a; do
  [ -f "$prefix/plugins/$plugin" ] || fail "the install lacks plugins/$plugin"
done
echo "$debian_version $compiler" >"$prefix/.complete"
say "built and cached in $prefix after $((SECONDS - start)) s ($(du -sh "$prefix" | cut -f1))"
echo "$prefix"
