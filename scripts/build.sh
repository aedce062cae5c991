#!/usr/bin/env bash
# Installs what is missing, then configures and builds.
#   scripts/build.sh          the program and its tests, into build/
#   scripts/build.sh asan     the same with AddressSanitizer and
#                             UndefinedBehaviorSanitizer (clang), into build-asan/
# QVZ_WERROR=ON in the environment makes every warning an error.
# Quiet unless something fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
kind=${1:-plain}
case "$kind" in
  plain) dir="$root/build"; options=() ;;
  asan) dir="$root/build-asan"; options=(-DCMAKE_CXX_COMPILER=clang++ -DQVZ_SANITIZE=ON) ;;
  *) echo "usage: $0 [plain|asan]" >&2; exit 2 ;;
esac
log=$(mktemp)
trap 'rm -f "$log"' EXIT

if ! { bash "$root/scripts/setup.sh" &&
       cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
         -DQVZ_WERROR="${QVZ_WERROR:-OFF}" "${options[@]}" &&
       cmake --build "$dir"; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "build failed" >&2
  exit 1
fi
