#!/usr/bin/env bash
# Writes the bundled configuration again with its generator and compares it byte for byte with
# the committed data/en/config.json. Exits 77 (skipped) when node is missing.
set -euo pipefail
src="$1"
command -v node >/dev/null 2>&1 || { echo "node not installed: skipped"; exit 77; }
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
node "$src/tools/data/build-en-config.js" --out "$tmp/config.json"
if ! cmp "$tmp/config.json" "$src/data/en/config.json"; then
  echo "data/en/config.json differs from what tools/data/build-en-config.js writes" >&2
  diff "$tmp/config.json" "$src/data/en/config.json" | head -20 >&2
  exit 1
fi
echo "data/en/config.json regenerates byte for byte"
