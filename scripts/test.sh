#!/usr/bin/env bash
# Checks the tree's format, builds everything with warnings as errors and
# runs every test, then builds the program and its tests again with
# AddressSanitizer and UndefinedBehaviorSanitizer and runs the whole suite
# under them. CI's .ci/run is this script.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# Most tests that start the program spend their time waiting for it to
# quit a second after its last file: twice as many as there are cores.
jobs=$(( $(nproc) * 2 ))

# The tree keeps its one format, and builds without a warning.
bash "$root/scripts/setup.sh"
bash "$root/scripts/check_format.sh"
export QVZ_WERROR=ON

bash "$root/scripts/build.sh"
(cd "$root/build" && ctest --output-on-failure --timeout 600 -j "$jobs")

bash "$root/scripts/build.sh" asan
(cd "$root/build-asan" && ctest --output-on-failure --timeout 600 -j "$jobs")
