#!/usr/bin/env bash
# run_jvm_test.sh <java> <classes dir> <libzynkey-native.so> <good .dat> <work dir> [string probe library]
# Prepares the files the JVM test reads and runs it.
set -euo pipefail
java="$1"; classes="$2"; lib="$3"; good="$4"; work="$5"; probe="${6:-}"
rm -rf "$work"
mkdir -p "$work"
: > "$work/empty.dat"
# "data-" + U+00E9 + U+1F600, as UTF-8 bytes.
folder="$work/data-$(printf '\xc3\xa9\xf0\x9f\x98\x80')"
mkdir "$folder"
ln "$good" "$folder/" 2>/dev/null || cp "$good" "$folder/"
"$java" -Xshare:auto -cp "$classes" org.zynkey.IcuDataEntryTest "$lib" "$good" "$work" ${probe:+"$probe"}
rm -rf "$work"
