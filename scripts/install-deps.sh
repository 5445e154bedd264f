#!/usr/bin/env bash
# Installs the Debian 12 packages that building, testing and benchmarking need.
# Costs nothing when everything is present: apt is only called for missing packages.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libicu-dev icu-devtools
  nlohmann-json3-dev libfmt-dev
  # The zynkey tool's option parsing (header-only).
  libcli11-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  default-jdk-headless
  # The Java API's nullability annotations (compile only).
  libjetbrains-annotations-java
  # The spelling word lists that the bundled dictionary's build checks rare words against; the
  # test that regenerates the dictionary needs them.
  wamerican-large wbritish-large
  # aspell -a, which the test of zynkey spell -a drives beside it (about 1 MB to download).
  aspell aspell-en
)
for option in "$@"; do
  case "$option" in
    # Regenerating the bundled dictionary (tools/data/build-en-dictionary.sh).
    --with-data-tools) packages+=(nodejs npm) ;;
    # The side-by-side quality comparison (tools/eval/compare.js) with Debian's spell checkers.
    --with-eval-tools) packages+=(nodejs hunspell hunspell-en-us) ;;
    # The aarch64 cross build and its test run (scripts/test-aarch64.sh); the target's libraries
    # are unpacked by that script, not installed.
    --with-aarch64) packages+=(g++-aarch64-linux-gnu qemu-user) ;;
    # The sanitizer builds and the fuzz targets (scripts/sanitize.sh, tests/fuzz): clang with
    # its AddressSanitizer, UndefinedBehaviorSanitizer, ThreadSanitizer and libFuzzer runtimes, and
    # llvm-16 for the symbolizer that puts source lines into their reports.
    --with-sanitizers) packages+=(clang-16 libclang-rt-16-dev llvm-16) ;;
    # A second compiler for the test that builds a client by another compiler than the
    # library's (tests/install; scripts/test.sh).
    --with-clang) packages+=(clang-16) ;;
    # The build with clang and its C++ library, libc++, as the NDK builds for the phone
    # (scripts/test-libcxx.sh): GoogleTest is built there with libc++ from the sources that
    # the googletest package ships in /usr/src/googletest.
    --with-libcxx) packages+=(clang-16 libc++-16-dev libc++abi-16-dev googletest) ;;
    *) echo "install-deps.sh: unknown option '$option' (--with-data-tools, --with-eval-tools, --with-aarch64, --with-sanitizers, --with-clang, --with-libcxx)" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
# nodejs from another source may provide npm itself; don't ask apt for it then.
if command -v npm >/dev/null 2>&1; then
  tmp=(); for p in "${missing[@]}"; do [ "$p" = npm ] || [ "$p" = nodejs ] || tmp+=("$p"); done
  missing=("${tmp[@]+"${tmp[@]}"}")
fi
if [ "${#missing[@]}" -eq 0 ]; then
  exit 0
fi
echo "Installing: ${missing[*]}" >&2
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
$SUDO apt-get update
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
