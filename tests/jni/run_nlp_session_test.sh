#!/usr/bin/env bash
# run_nlp_session_test.sh <java> <class path> <folder of libzynkey-native.so> <data/en> <work dir> [ICU data]
# Prepares the configurations the Java API's test reads and runs it.
set -euo pipefail
java="$1"; classpath="$2"; libdir="$3"; data="$4"; work="$5"; icudata="${6:-}"
rm -rf "$work"
mkdir -p "$work/en" "$work/bad-json" "$work/bad-type" "$work/missing-base" "$work/bad-user"
# The base dictionaries beside the configuration: the text and the image the build makes
# (data/en of the build folder links the source tree's files), whichever it lists.
bases() {
  for base in "$data"/en-base.zyndic "$data"/en-base.zynimg; do
    [ -e "$base" ] || continue
    ln "$(readlink -f "$base")" "$1/" 2>/dev/null || cp -L "$base" "$1/"
  done
}
cp -L "$data/config.json" "$work/en/"
bases "$work/en"
echo '{ "primaryLocale": ' > "$work/bad-json/config.json"
sed 's/"maxCostSum": 3,/"maxCostSum": "3",/' "$data/config.json" > "$work/bad-type/config.json"
sed -E 's/"en-base\.(zyndic|zynimg)"/"missing-base.zyndic"/' "$data/config.json" > "$work/missing-base/config.json"
cp -L "$data/config.json" "$work/bad-user/"
bases "$work/bad-user"
printf 'not a dictionary\n' > "$work/bad-user/en-user.zyndic"
grep -q '"maxCostSum": "3"' "$work/bad-type/config.json"
grep -q 'missing-base.zyndic' "$work/missing-base/config.json"
# Kotlin reads the API's nullability from JetBrains' annotations in the class files (class
# retention: javap shows them, reflection cannot).
jar="${classpath%%:*}"
annotations="$("${java%/java}/javap" -v -cp "$jar" org.zynkey.nlp.NlpSession)"
grep -q 'Lorg/jetbrains/annotations/NotNull;' <<<"$annotations" || { echo "FAIL NlpSession carries no @NotNull"; exit 1; }
grep -q 'Lorg/jetbrains/annotations/Nullable;' <<<"$annotations" || { echo "FAIL NlpSession carries no @Nullable"; exit 1; }
# The configurations' relative paths are read against their own folders; the VM runs in /, as
# an app's process does.
cd /
"$java" -Xshare:auto -Xcheck:jni -Djava.library.path="$libdir" -cp "$classpath" org.zynkey.NlpSessionTest "$work" ${icudata:+"$icudata"}
rm -rf "$work"
