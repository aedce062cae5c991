#!/usr/bin/env bash
# Installs the Debian 12 packages needed to build, test and run the program.
# Safe to run again: it only calls apt-get when a package is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev libvips-dev libgtest-dev zlib1g-dev
  libglib2.0-dev                 # tests launch the desktop entry as the desktop does (GIO)
  clang libclang-rt-14-dev llvm  # sanitizer build and fuzz targets; llvm-symbolizer
  clang-format                   # the tree's one format, checked by scripts/test.sh
  xdg-utils                      # hands links to the web browser
  desktop-file-utils             # checks the desktop entry; indexes it on install
  dpkg-dev file                  # the Debian package: its library dependencies
  lintian                        # checks the Debian package against Debian's policy
  groff-base                     # checks that the manual page renders without warnings
  xvfb xauth imagemagick         # scripts/screenshot.sh
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
