#!/usr/bin/env bash
# Builds everything and runs every test, then builds the program and its
# tests again with AddressSanitizer and UndefinedBehaviorSanitizer and runs
# the whole suite under them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# Most tests that start the program spend their time waiting for it to
# quit a second after its last file: twice as many as there are cores.
jobs=$(( $(nproc) * 2 ))

bash "$root/scripts/build.sh"
(cd "$root/build" && ctest --output-on-failure --timeout 600 -j "$jobs")

bash "$root/scripts/build.sh" asan
(cd "$root/build-asan" && ctest --output-on-failure --timeout 600 -j "$jobs")
