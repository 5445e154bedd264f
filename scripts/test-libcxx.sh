#!/usr/bin/env bash
# Builds the library and its tests with clang-16 and clang's C++ library, libc++ (the one the
# Android NDK builds with), and runs the tests: what the phone's C++ library does differently
# from libstdc++ (the order of equal elements after a sort, type identity across shared
# libraries, ...) shows here before it shows on a phone.
#
# In CI this is also the AddressSanitizer and UndefinedBehaviorSanitizer stage: one clang build
# covers both, instead of a sanitizer build with libstdc++ beside a plain libc++ build, which
# would not fit the CI's time on two cores. Every test the sanitizer stage ran still runs under
# both sanitizers (and the install tests now too: their clients are built with the same
# flags), and libc++ adds checks of its own: its assertions (_LIBCPP_ENABLE_ASSERTIONS: bounds
# of operator[], front() of an empty container, ...) and AddressSanitizer's container-overflow
# checks of std::vector, which libstdc++ does not annotate. GoogleTest is built from Debian's
# sources with the same compiler, library and sanitizers. Left out, as from the sanitizer
# stage before: the Java VM tests (a VM does not start with the sanitizer runtime loaded into
# it afterwards) and the command-line tool with its tests (a desktop program, never on the
# phone; it runs in scripts/test.sh); and benchmarks (Debian's Google Benchmark is built
# against libstdc++) and the test that needs the npm registry. libstdc++ under
# AddressSanitizer stays available as `scripts/sanitize.sh asan`.
#
#   scripts/test-libcxx.sh               (sanitized, as in CI)
#   ZYNKEY_LIBCXX_SANITIZE= scripts/test-libcxx.sh
#                                        (no sanitizers, optimised: every test, the Java VM's
#                                        and the tool's too)
#
# ZYNKEY_LIBCXX_DIR sets the build folder (default: build-libcxx, or build-libcxx-plain without
# sanitizers); ZYNKEY_JOBS the parallel jobs (default: nproc).
set -euo pipefail
cd "$(dirname "$0")/.."
sanitize="${ZYNKEY_LIBCXX_SANITIZE-address,undefined}"
if [ -n "$sanitize" ]; then
  bash scripts/install-deps.sh --with-libcxx --with-sanitizers
  root="${ZYNKEY_LIBCXX_DIR:-build-libcxx}"
else
  bash scripts/install-deps.sh --with-libcxx
  root="${ZYNKEY_LIBCXX_DIR:-build-libcxx-plain}"
fi
jobs="${ZYNKEY_JOBS:-$(nproc)}"
symbolizer=/usr/lib/llvm-16/bin/llvm-symbolizer

stdlib="-stdlib=libc++ -D_LIBCPP_ENABLE_ASSERTIONS=1"
if [ -n "$sanitize" ]; then
  # The library at -O1 with line tables, as scripts/sanitize.sh builds it. The test programs'
  # own code at -O0 without line tables and without UndefinedBehaviorSanitizer (the library
  # keeps it): the undefined-behaviour checks made a test source take 60% longer to compile and
  # -O1 almost twice as long as -O0, and what they would find is in the tests, not in what the
  # phone runs. The tests then take a third longer, as they spend their time in the library.
  # AddressSanitizer stays on both sides, as libc++'s container annotations need; GoogleTest is
  # built without UndefinedBehaviorSanitizer too.
  release="-O1 -g1 -DNDEBUG"
  test_options="-O0 -g0 -fno-sanitize=undefined"
  tools=OFF
  gtest_sanitize="$(tr ',' '\n' <<<"$sanitize" | { grep -vx undefined || true; } | paste -sd, -)"
  gtest_flags="$stdlib${gtest_sanitize:+ -fsanitize=$gtest_sanitize} -fno-omit-frame-pointer"
else
  release="-O3 -DNDEBUG"
  test_options=""
  tools=ON
  gtest_flags="$stdlib"
fi

# GoogleTest, from the sources the googletest package installs.
gtest="$root/googletest-install"
if [ ! -f "$gtest/.flags" ] || [ "$(cat "$gtest/.flags")" != "$gtest_flags" ]; then
  rm -rf "$root/googletest" "$gtest"
  cmake -S /usr/src/googletest -B "$root/googletest" -DCMAKE_CXX_COMPILER=clang++-16 -DCMAKE_C_COMPILER=clang-16 \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS="$gtest_flags" -DCMAKE_CXX_FLAGS_RELEASE="-O1 -DNDEBUG" \
    -DCMAKE_INSTALL_PREFIX="$gtest" >/dev/null
  cmake --build "$root/googletest" -j "$jobs"
  cmake --install "$root/googletest" >/dev/null
  printf '%s' "$gtest_flags" >"$gtest/.flags"
fi

cmake -S . -B "$root/build" -DCMAKE_CXX_COMPILER=clang++-16 -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_FLAGS="$stdlib" -DCMAKE_CXX_FLAGS_RELEASE="$release" -DZYNKEY_SANITIZE="$sanitize" \
  -DZYNKEY_TEST_COMPILE_OPTIONS="$test_options" -DCMAKE_PREFIX_PATH="$PWD/$gtest" \
  -DZYNKEY_BUILD_BENCH=OFF -DZYNKEY_BUILD_TOOLS="$tools"
cmake --build "$root/build" -j "$jobs"
# Under the sanitizers the JVM tests are left out, and the longest oracle (over a minute there;
# the native stage runs it, and the searches it checks run sanitized in other tests), to keep
# CI within its time.
if [ -n "$sanitize" ]; then
  ASAN_OPTIONS="verify_asan_link_order=0:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1" \
  UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
  ASAN_SYMBOLIZER_PATH="$symbolizer" \
    ctest --test-dir "$root/build" --output-on-failure -j "$jobs" -LE network \
      -E '^jni\.|^SubtreeBoundsTest\.LimitedSearchesKeepWhatUnlimitedOnesRankFirst$'
else
  ctest --test-dir "$root/build" --output-on-failure -j "$jobs" -LE network
fi
