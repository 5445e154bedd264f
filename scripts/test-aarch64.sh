#!/usr/bin/env bash
# Builds the library and its tests for 64-bit Arm Linux (aarch64) with Debian's cross compiler
# and runs the tests under qemu-aarch64.
#
# The target's libraries come from Debian's arm64 packages, unpacked into a sysroot inside the
# build folder (apt-get download + dpkg -x) with an apt of its own (its package lists and cache
# live in the build folder too). Nothing is installed for arm64 on the machine: no
# `dpkg --add-architecture`, no arm64 package in dpkg's database, so the host's own packages
# are never upgraded or held to match the arm64 ones, and the sysroot's packages need not match
# the host's versions at all. The build machine gets only the cross compiler and qemu-user.
#
# Benchmarks, the command-line tool and the tests that run a Java VM are not built.
#   ZYNKEY_AARCH64_BUILD_DIR  build folder (default build-aarch64)
#   ZYNKEY_JOBS               parallel build jobs (default: the number of processors)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --with-aarch64
build="${ZYNKEY_AARCH64_BUILD_DIR:-build-aarch64}"
jobs="${ZYNKEY_JOBS:-$(nproc)}"
mkdir -p "$build"
build="$(cd "$build" && pwd)"

# The target's packages. libc6, libstdc++6 and libgcc-s1 are there for qemu, which needs the
# target's dynamic loader and runtimes to start a program; the cross compiler links against its
# own copies of them.
packages=(libc6 libgcc-s1 libstdc++6 libicu72 libicu-dev libfmt9 libfmt-dev
          libgtest-dev libgmock-dev nlohmann-json3-dev)
apt_dir="$build/apt"
sysroot="$build/sysroot"
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/debs"
: > "$apt_dir/status"
apt_options=(-o APT::Architecture=arm64 -o APT::Architectures=arm64
             -o Dir::State::Lists="$apt_dir/lists" -o Dir::State::Status="$apt_dir/status"
             -o Dir::Cache="$apt_dir/cache")
apt-get "${apt_options[@]}" -q update >/dev/null
# The versions the sysroot was made of; a new version of any of them makes it again.
stamp="$sysroot/.packages"
wanted="$(apt-cache "${apt_options[@]}" policy "${packages[@]}" |
          awk '/^[^ ]/ { name = $1; sub(/:$/, "", name) } /Candidate:/ { print name, $2 }')"
if [ "$(echo "$wanted" | grep -c ' (none)$' || true)" -ne 0 ] || [ "$(echo "$wanted" | wc -l)" -ne "${#packages[@]}" ]; then
  echo "test-aarch64.sh: arm64 packages not found in the archive:" >&2
  echo "$wanted" >&2
  exit 1
fi
if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$wanted" ]; then
  echo "Unpacking the arm64 sysroot: $(echo "$wanted" | tr '\n' ' ')" >&2
  rm -rf "$sysroot" "$apt_dir/debs"
  mkdir -p "$sysroot" "$apt_dir/debs"
  (cd "$apt_dir/debs" && apt-get "${apt_options[@]}" -q download $(echo "$wanted" | awk '{ print $1 "=" $2 }') >/dev/null)
  for deb in "$apt_dir/debs"/*.deb; do dpkg-deb -x "$deb" "$sysroot"; done
  # An absolute symbolic link inside a package would point at the build machine's own file:
  # point it at the sysroot's.
  while IFS= read -r link; do
    target="$(readlink "$link")"
    case "$target" in
      /*) ln -sfn "$(realpath -sm --relative-to="$(dirname "$link")" "$sysroot$target")" "$link" ;;
    esac
  done < <(find "$sysroot" -type l)
  echo "$wanted" > "$stamp"
fi

cmake -S . -B "$build" \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/aarch64-linux-gnu.cmake" \
  -DZYN_AARCH64_SYSROOT="$sysroot" \
  -DCMAKE_BUILD_TYPE=Release -DZYNKEY_TEST_COMPILE_OPTIONS=-O1 \
  -DZYNKEY_BUILD_BENCH=OFF -DZYNKEY_BUILD_TOOLS=OFF
cmake --build "$build" -j "$jobs"
# The test that regenerates the bundled data runs on the build machine only ("network").
#
# The random-trie oracle of the search bounds takes half of the emulated test time (about 45 s
# under qemu against 2 s natively); it checks arithmetic that does not depend on the machine and
# runs in the native stage, so it is left out here to keep CI within its time. So are the image
# oracle over the whole bundled dictionary (about 48 s under qemu), the deep images (22 s), the
# text-against-image answers over the whole bundled data (56 s) and the year of learning (26 s):
# they check what does not depend on the machine, and that an image is the same here is shown
# by the committed fixture image (ImagePortability), by the fixture's text-against-image answers
# (FixtureEquivalence) and by the bundled image, compiled here under qemu and checked against
# its text (BundledImage).
ctest --test-dir "$build" --output-on-failure -j "$jobs" -LE network \
  -E '^(SubtreeBoundsTest\.LimitedSearchesKeepWhatUnlimitedOnesRankFirst|ImageOracle\.BundledDictionary|ImageDeep\.LongWordsAndLongNgramsOnASmallStack|RankingOffAndOn/BundledEquivalence\..*|LearningOverAYear\..*)$'

# The size of the library as an app would ship it.
lib="$build/libzynkey-native.so"
aarch64-linux-gnu-strip -o "$build/libzynkey-native.stripped.so" "$lib"
echo "aarch64 libzynkey-native.so: $(stat -c %s "$lib") bytes, stripped $(stat -c %s "$build/libzynkey-native.stripped.so") bytes"
