#!/usr/bin/env bash
# Writes a copy of an ICU common data package that holds only what libzynkey-native uses:
# the character, word, sentence and title break rules, and the break iterator resources of
# the root locale and of the given languages (those the package has).
#   trim-icu-data.sh <icupkg> <full .dat> <output .dat> <language>...
# Left out: the dictionaries for word breaks in Thai, Lao, Khmer, Burmese and Chinese/Japanese
# text (brkitr/*.dict), line breaking, and all locale, collation, conversion and other data. The
# output's name must be the input's (icudt<major>l.dat): ICU finds items by that name.
set -euo pipefail
icupkg="$1"; full="$2"; out="$3"; shift 3
work="$(dirname "$out")/.trim"
rm -rf "$work"; mkdir -p "$work"
"$icupkg" -l "$full" > "$work/all.lst"
{
  printf '%s\n' brkitr/char.brk brkitr/word.brk brkitr/sent.brk brkitr/title.brk brkitr/res_index.res brkitr/root.res
  for language in "$@"; do printf 'brkitr/%s.res\n' "$language"; done
} | grep -xFf "$work/all.lst" > "$work/keep.lst"
grep -vxFf "$work/keep.lst" "$work/all.lst" > "$work/remove.lst"
# root.res names the dictionaries and line rules that are left out; ICU does without them.
"$icupkg" --ignore-deps -r "$work/remove.lst" "$full" "$work/$(basename "$out")" 2>/dev/null
if [ "$("$icupkg" -l "$work/$(basename "$out")" | wc -l)" -ne "$(wc -l < "$work/keep.lst")" ]; then
  echo "trim-icu-data: the trimmed package does not hold the items kept" >&2
  exit 1
fi
mv "$work/$(basename "$out")" "$out"
rm -rf "$work"
