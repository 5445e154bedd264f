#!/usr/bin/env bash
# Builds the library, its tests and benchmarks (optimised, without debug information, to keep
# the build short on small machines), and runs every test. clang is installed for the test that
# builds a client of the library with another compiler.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --with-clang
build="${ZYNKEY_BUILD_DIR:-build}"
jobs="$(nproc)"
# The test programs' own code at -O1 (the library keeps the build type's -O3): a third less
# time compiling them, for tests that spend their time in the library.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DZYNKEY_TEST_COMPILE_OPTIONS=-O1
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" --output-on-failure -j "$jobs"
