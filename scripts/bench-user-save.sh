#!/usr/bin/env bash
# Time and peak memory of saving a large user dictionary with the zynkey tool: a generated user
# dictionary of WORDS words (default 1,000,000), measured with /usr/bin/time -v as
#   - load:  `zynkey spell` (the session's load alone),
#   - save:  `zynkey train --save` of one sentence (the file unchanged since the load),
#   - merge: a `zynkey repl` whose file another process changed after its load, saving one
#            sentence (the save reads the file again and trains the sentence once more on top);
#            its wall time includes the 6 s the script waits for the load before changing
#            the file.
#
# usage: scripts/bench-user-save.sh [BUILD_DIR]    (default: build)
# environment: ZYN_BENCH_WORDS (default 1000000)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
words="${ZYN_BENCH_WORDS:-1000000}"
zynkey="$build/tools/zynkey/zynkey"
[[ -x "$zynkey" ]] || { echo "bench: $zynkey not built (cmake --build $build)" >&2; exit 2; }
[[ -x /usr/bin/time ]] || { echo "bench: /usr/bin/time is missing (apt-get install time)" >&2; exit 2; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME="$work/data"
# Distinct words of 4 to 12 letters from a fixed pseudo-random sequence (the minimal standard
# generator, exact in awk's doubles), scores 1 to 1000.
awk -v n="$words" 'BEGIN {
  print "#~schema: https://schemas.zynkey.org/nlp/v0~draft1/zyndic.txt"; print "#~encoding: utf-8"; print ""; print "[words]"
  letters = "abcdefghijklmnopqrstuvwxyz"; x = 12345; made = 0
  while (made < n) {
    x = (x * 48271) % 2147483647; len = 4 + x % 9; w = ""
    for (i = 0; i < len; i++) { x = (x * 48271) % 2147483647; w = w substr(letters, 1 + x % 26, 1) }
    if (!(w in seen)) { seen[w] = 1; made++; print w "\t" 1 + x % 1000 }
  }
  print ""; print "[ngrams]"; print ""; print "[shortcuts]"
}' > "$work/user.zyndic"
echo "the quick brown fox jumps over the lazy dog." > "$work/sentence.txt"

measure() {  # label, then the command; prints wall seconds and peak resident MB
  local label="$1"; shift
  /usr/bin/time -v "$@" > /dev/null 2> "$work/time.txt" || { cat "$work/time.txt" >&2; exit 1; }
  awk -v label="$label" -F': ' '/Elapsed/ { split($2, t, ":"); wall = (length(t) == 3) ? t[1] * 3600 + t[2] * 60 + t[3] : t[1] * 60 + t[2] }
    /Maximum resident/ { peak = $2 / 1024 }
    END { printf "%-6s %8.2f s %8.0f MB\n", label, wall, peak }' "$work/time.txt"
}

echo "user dictionary: $words words, $(du -h "$work/user.zyndic" | cut -f1)"
cp "$work/user.zyndic" "$work/a.zyndic"
measure load "$zynkey" spell --user-dict "$work/a.zyndic" hello
measure save "$zynkey" train --user-dict "$work/a.zyndic" --save "$work/sentence.txt"

cp "$work/user.zyndic" "$work/b.zyndic"
mkfifo "$work/keys"
( measure merge "$zynkey" repl --user-dict "$work/b.zyndic" < "$work/keys" ) &
merge=$!
exec 3> "$work/keys"
sleep 6  # the repl's load, about 4 s for a million words
touch "$work/b.zyndic"
printf 'quokka meets zebra.\n' >&3
exec 3>&-
wait "$merge"
