#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang-16 (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs them side by side, each on one core.
#
#   scripts/fuzz.sh [seconds] [target...]      (default: 900 seconds, every target)
#
# Each run starts from the checked-in seeds, keeps going past findings, and works in
# build-fuzz/runs/<target>/: corpus/ (the seeds and what the run added), artifacts/ (every
# input that failed) and log.txt. ZYN_FUZZ_UNORDERED_TEXT=1 makes the round-trip targets
# accept a saved text whose lines come in another order.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --with-sanitizers

seconds="${1:-900}"
shift || true
targets=("$@")
[ "${#targets[@]}" -gt 0 ] || targets=(dictionary_round_trip training_round_trip session_config syllables spell_suggest dictionary_image)
build=build-fuzz

cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++-16 -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZYNKEY_FUZZ=ON \
  -DZYNKEY_BUILD_BENCH=OFF -DZYNKEY_BUILD_TOOLS=OFF
cmake --build "$build" -j "$(nproc)" --target "${targets[@]/#/fuzz_}"

# See scripts/sanitize.sh for why the link order check is off.
export ASAN_OPTIONS="verify_asan_link_order=0:detect_leaks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export ASAN_SYMBOLIZER_PATH=/usr/lib/llvm-16/bin/llvm-symbolizer
pids=()
for target in "${targets[@]}"; do
  dir="$build/runs/$target"
  mkdir -p "$dir/corpus" "$dir/artifacts"
  cp -n tests/fuzz/corpus/"$target"/* "$dir/corpus/"
  "$build/tests/fuzz/fuzz_$target" -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
    -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$dir/artifacts/" "$dir/corpus" > "$dir/log.txt" 2>&1 &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid" || true; done
for target in "${targets[@]}"; do
  dir="$build/runs/$target"
  last="$(grep -E '^#[0-9]+' "$dir/log.txt" | tail -1 || true)"
  echo "$target: ${last%% cov:*} executions, $(find "$dir/artifacts" -type f | wc -l) failing inputs in $dir/artifacts"
done
