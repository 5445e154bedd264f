#!/usr/bin/env bash
# Installs what is missing, builds the demo and runs it: it loads an ICU common data file as
# the host application does at start-up and prints the grapheme clusters of a few words (or
# of the words given as arguments).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build="${ZYNKEY_BUILD_DIR:-build}"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j "$(nproc)" --target zynkey-demo
"$build/tools/demo/zynkey-demo" "$@"
