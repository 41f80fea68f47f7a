#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what a fresh Debian machine lacks to build and test Boxwright. Safe to run again:
# it installs only packages that are missing.
set -euo pipefail

# With arguments it installs those packages instead (tools/win-test.sh names its own).
packages=(g++ cmake ninja-build pkg-config qt6-base-dev zlib1g-dev libgcrypt20-dev libgtest-dev
          libgmock-dev
          xvfb xauth
          # the signature checks of the signing tests, independent of our code
          openssl
          # the checks of the manual pages and the desktop metadata
          groff-base appstream desktop-file-utils
          # tools/deb-test.sh: the package's dependencies, its check, the installed window
          dpkg-dev file lintian xdotool)
if [ $# -gt 0 ]; then
  packages=("$@")
fi
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if ! command -v apt-get >/dev/null 2>&1; then
  echo "Missing packages: ${missing[*]}. Install them (or their equivalents) by hand." >&2
  exit 1
fi
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
