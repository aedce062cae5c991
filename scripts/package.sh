#!/usr/bin/env bash
# Builds the program and makes the Debian package build/qvz_<version>_<arch>.deb,
# which `sudo apt install ./build/qvz_<version>_<arch>.deb` installs under /usr.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/build.sh"
cd "$root/build"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! cpack --config CPackConfig.cmake -B "$root/build" >"$log" 2>&1; then
  cat "$log" >&2
  echo "packaging failed" >&2
  exit 1
fi
ls "$root"/build/qvz_*.deb
