#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ and runs each for a
# bounded time, all at once, one core each.
#   scripts/fuzz.sh [seconds per target, default 60] [target ...]
# Targets: property_record text prefs documents_message. The corpora grow in
# build-fuzz/corpus/<target>; a failing input is kept in build-fuzz/crashes/
# and the script exits with 1.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(property_record text prefs documents_message)
build="$root/build-fuzz"

# Quiet while it works; a configure or build that fails shows its output.
quietly() {
  local output
  if ! output=$("$@" 2>&1); then
    printf '%s\n' "$output" >&2
    echo "fuzz.sh: failed: $*" >&2
    exit 1
  fi
}
quietly cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DQVZ_FUZZ=ON -DBUILD_TESTING=OFF
quietly cmake --build "$build" --target "${targets[@]/%/_fuzz}"

mkdir -p "$build/crashes"
pids=()
for target in "${targets[@]}"; do
  mkdir -p "$build/corpus/$target"
  "$build/bin/${target}_fuzz" "$build/corpus/$target" \
    -dict="$root/tests/fuzz/$target.dict" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$build/crashes/$target-" -print_final_stats=1 \
    >"$build/$target.log" 2>&1 &
  pids+=($!)
done

status=0
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  if wait "${pids[$i]}"; then
    runs=$(grep -E '^stat::number_of_executed_units' "$build/$target.log" | awk '{print $2}')
    echo "$target: ${runs:-?} runs in ${seconds} s, no failure"
  else
    echo "$target: FAILED, see $build/$target.log" >&2
    status=1
  fi
done
exit $status
