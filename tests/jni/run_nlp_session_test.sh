#!/usr/bin/env bash
# run_nlp_session_test.sh <java> <class path> <folder of libzynkey-native.so> <data/en> <work dir> [ICU data]
# Prepares the configurations the Java API's test reads and runs it.
set -euo pipefail
java="$1"; classpath="$2"; libdir="$3"; data="$4"; work="$5"; icudata="${6:-}"
rm -rf "$work"
mkdir -p "$work/en" "$work/bad-json" "$work/bad-type" "$work/missing-base"
cp "$data/config.json" "$work/en/"
ln "$data/en-base.zyndic" "$work/en/" 2>/dev/null || cp "$data/en-base.zyndic" "$work/en/"
# Until a missing user dictionary counts as an empty one: an empty one.
printf '#~schema: https://schemas.zynkey.org/nlp/v0~draft1/zyndic.txt\n#~encoding: utf-8\n' > "$work/en/en-user.zyndic"
echo '{ "primaryLocale": ' > "$work/bad-json/config.json"
sed 's/"maxCostSum": 3,/"maxCostSum": "3",/' "$data/config.json" > "$work/bad-type/config.json"
sed 's/"en-base.zyndic"/"missing-base.zyndic"/' "$data/config.json" > "$work/missing-base/config.json"
cp "$work/en/en-user.zyndic" "$work/missing-base/"
grep -q '"maxCostSum": "3"' "$work/bad-type/config.json"
grep -q 'missing-base.zyndic' "$work/missing-base/config.json"
# Relative paths in the configurations are read against the current folder until they are read
# against the configuration's own folder; the folder of the good one serves both.
cd "$work/en"
"$java" -Xshare:auto -Xcheck:jni -Djava.library.path="$libdir" -cp "$classpath" org.zynkey.NlpSessionTest "$work" ${icudata:+"$icudata"}
cd /
rm -rf "$work"
