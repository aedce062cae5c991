#!/usr/bin/env bash
# Builds the program and installs it under the prefix given (default
# ~/.local): the program, its pictures, the desktop launcher and its icon,
# and the manual page.
# Asks for sudo only when the prefix is not writable.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
prefix=$(realpath -m "${1:-$HOME/.local}")
bash "$root/scripts/build.sh"

# The nearest folder that exists decides whether sudo is needed.
existing=$prefix
while [ ! -e "$existing" ]; do existing=$(dirname "$existing"); done
sudo=""
if [ ! -w "$existing" ] && [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
$sudo cmake --install "$root/build" --prefix "$prefix" >/dev/null
echo "installed under $prefix: run $prefix/bin/qvz, or use the \"QVZ Image Resizer\" launcher"
