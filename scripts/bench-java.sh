#!/usr/bin/env bash
# The latency of suggest while a save of a 20,000-word user dictionary runs every 250 ms (and,
# in the second pair of rows, a spell-check thread checks words back to back), measured once
# from C++ (bench/jni/session_latency.cpp) and once through the Java API
# (bench/jni/java/org/zynkey/bench/JavaSessionLatency.java), on the bundled English data; then
# the ratio of the Java p99 to the C++ p99.
#
# usage: scripts/bench-java.sh [BUILD_DIR]    (default: build, configured and built)
# environment: ZYN_BENCH_SECONDS (per row, default 10); ZYN_BENCH_JAR and ZYN_BENCH_LIBDIR to
#   measure another build of the Java API (its jar, and the folder of its libzynkey-native.so)
#   with the same benchmark program.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
seconds="${ZYN_BENCH_SECONDS:-10}"
cxx="$build/bench/jni/session_latency"
classes="$build/bench/jni/classes"
jar="${ZYN_BENCH_JAR:-$build/java/zynkey-nlp.jar}"
libdir="${ZYN_BENCH_LIBDIR:-$build}"
for file in "$cxx" "$classes/org/zynkey/bench/JavaSessionLatency.class" "$jar" "$libdir/libzynkey-native.so" \
            "$build/data/en/en-base.zynimg"; do
  [[ -e "$file" ]] || { echo "bench-java: $file not built (cmake --build $build)" >&2; exit 2; }
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# The bundled data of the build folder: the source tree's files linked, and the image the build
# compiles, which the configuration lists.
data="$build/data/en"
fresh() {  # a new scratch folder with the bundled configuration and base dictionaries
  rm -rf "$work/en"
  mkdir -p "$work/en"
  cp -L "$data/config.json" "$work/en/"
  for base in "$data"/en-base.zyndic "$data"/en-base.zynimg; do
    ln "$(readlink -f "$base")" "$work/en/" 2>/dev/null || cp -L "$base" "$work/en/"
  done
}
p99() { sed -n 's/.* p99 \([0-9.]*\) ms.*/\1/p' <<<"$1"; }

for mode in "" "--spell"; do
  fresh
  c=$("$cxx" "$work/en/config.json" --seconds="$seconds" $mode)
  echo "$c"
  fresh
  j=$(LD_LIBRARY_PATH="$libdir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" java -Djava.library.path="$libdir" \
        -cp "$jar:$classes" org.zynkey.bench.JavaSessionLatency "$work/en/config.json" --seconds="$seconds" $mode)
  echo "$j"
  awk -v j="$(p99 "$j")" -v c="$(p99 "$c")" 'BEGIN { printf "java p99 / c++ p99: %.2f\n", (c > 0 ? j / c : 0) }'
done
