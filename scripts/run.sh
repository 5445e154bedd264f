#!/usr/bin/env bash
# Installs what is missing, builds the demo and runs it: it loads an ICU common data file as
# the host application does at start-up and prints the grapheme clusters of a few words (or
# of the words given as arguments); then builds the zynkey tool and has it suggest on the bundled
# English data.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build="${ZYNKEY_BUILD_DIR:-build}"
# The same build type as scripts/test.sh, so that running one after the other in the same
# folder does not rebuild everything.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release
# The demo, and everything `cmake --install "$build"` installs (the library, the tool, the Java
# API's jar): not the tests and benchmarks, which scripts/test.sh builds.
cmake --build "$build" -j "$(nproc)" --target zynkey-demo zynkey-installable
"$build/tools/demo/zynkey-demo" "$@"
# The zynkey tool on the bundled English data: corrections and completions of a typed word.
echo
echo "zynkey suggest --limit 5 helo"
"$build/tools/zynkey/zynkey" suggest --limit 5 helo
