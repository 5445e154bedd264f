#!/usr/bin/env bash
# Sanitizer builds with clang-16 and libstdc++: the test suite under AddressSanitizer and
# UndefinedBehaviorSanitizer, then the concurrency test under ThreadSanitizer. Benchmarks and
# the command-line tool are not built. Every sanitizer report fails the run. CI runs the
# ThreadSanitizer stage from here and the test suite under AddressSanitizer and
# UndefinedBehaviorSanitizer with libc++ instead (scripts/test-libcxx.sh).
#
#   scripts/sanitize.sh [asan|tsan]...     (default: both)
#
# ZYNKEY_SANITIZE_DIR sets the parent of the two build folders (default: build-sanitize);
# ZYNKEY_JOBS the parallel jobs (default: nproc).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --with-sanitizers

stages=("$@")
[ "${#stages[@]}" -gt 0 ] || stages=(asan tsan)
root="${ZYNKEY_SANITIZE_DIR:-build-sanitize}"
jobs="${ZYNKEY_JOBS:-$(nproc)}"
symbolizer=/usr/lib/llvm-16/bin/llvm-symbolizer

# -O1 with line tables only: fast to build, and reports still name file and line in the
# library. The test programs' own sources are compiled without line tables, which takes a quarter
# off their build time; a report still names every function of a test program's stack.
# (-O0 would build them faster still, but the tests then run twice as long.)
configure() {
  cmake -S . -B "$1" -DCMAKE_CXX_COMPILER=clang++-16 -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_CXX_FLAGS_RELEASE="-O1 -g1 -DNDEBUG" -DZYNKEY_SANITIZE="$2" \
    -DZYNKEY_TEST_COMPILE_OPTIONS=-g0 -DZYNKEY_BUILD_BENCH=OFF -DZYNKEY_BUILD_TOOLS=OFF
}

for stage in "${stages[@]}"; do
  case "$stage" in
    asan)
      configure "$root/asan" address,undefined
      cmake --build "$root/asan" -j "$jobs"
      # The test programs load libstdc++ before the sanitizer runtime, so operator new and
      # delete resolve to libstdc++'s, which allocate with malloc and free, which the runtime
      # intercepts: heap errors are still found, only mismatched new[]/delete pairs are not.
      # The JVM test is left out: a Java VM does not start with the runtime loaded into it
      # afterwards. So is the install test, which builds a client without the sanitizer flags.
      ASAN_OPTIONS="verify_asan_link_order=0:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1" \
      UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
      ASAN_SYMBOLIZER_PATH="$symbolizer" \
        ctest --test-dir "$root/asan" --output-on-failure -j "$jobs" -LE network \
          -E '^(jni\.|install\.)'
      ;;
    tsan)
      configure "$root/tsan" thread
      cmake --build "$root/tsan" -j "$jobs" --target latin_concurrency_test
      TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:external_symbolizer_path=$symbolizer" \
        "$root/tsan/tests/latin/latin_concurrency_test"
      ;;
    *) echo "sanitize.sh: unknown stage '$stage' (asan, tsan)" >&2; exit 2 ;;
  esac
done
