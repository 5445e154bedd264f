#!/usr/bin/env bash
# Writes ICU's common data package, as carried by the system's ICU data library, to a .dat file.
#   extract-icu-data.sh <libicudata.so> <data symbol, e.g. icudt72_dat> <output .dat> <nm> <readelf> [icupkg]
# The library holds the whole package as one read-only symbol: its address and size come from
# `nm -D -S`, the file offset from the section that contains it. With icupkg given, the result
# is checked to list at least one item.
set -euo pipefail
lib="$1"; symbol="$2"; out="$3"; nm="$4"; readelf="$5"; icupkg="${6:-}"

read -r addr size < <("$nm" -D -S --defined-only "$lib" | awk -v s="$symbol" '$4 == s { print $1, $2 }')
if [ -z "${addr:-}" ] || [ -z "${size:-}" ]; then
  echo "extract-icu-data: $lib defines no symbol $symbol" >&2
  exit 1
fi
addr=$((16#$addr)); size=$((16#$size))

# Section lines look like "[11] .rodata PROGBITS 0000000000002000 002000 1dcde00 ...".
offset=""
while read -r name type saddr soff ssize _; do
  [ "$type" = NOBITS ] && continue
  saddr=$((16#$saddr)); soff=$((16#$soff)); ssize=$((16#$ssize))
  if [ "$saddr" -ne 0 ] && [ "$addr" -ge "$saddr" ] && [ $((addr + size)) -le $((saddr + ssize)) ]; then
    offset=$((soff + addr - saddr))
    break
  fi
done < <("$readelf" -S -W "$lib" | sed -n 's/^ *\[ *[0-9]*\] *//p' | grep -v '^NULL')
if [ -z "$offset" ]; then
  echo "extract-icu-data: no section of $lib holds $symbol" >&2
  exit 1
fi

# icupkg takes the package name from the file name, so the temporary copy keeps it.
tmpdir="$(dirname "$out")/.extract"
mkdir -p "$tmpdir"
tmp="$tmpdir/$(basename "$out")"
dd if="$lib" of="$tmp" iflag=skip_bytes,count_bytes skip="$offset" count="$size" bs=1M status=none
if [ -n "$icupkg" ]; then
  items=$("$icupkg" -l "$tmp" | wc -l)
  if [ "$items" -eq 0 ]; then
    echo "extract-icu-data: $tmp lists no items" >&2
    exit 1
  fi
fi
mv "$tmp" "$out"
rmdir "$tmpdir"
