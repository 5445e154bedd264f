#!/usr/bin/env bash
# The data test must skip (exit 77), not fail, when the npm registry cannot be reached: run it
# with an npm that can reach nothing and an empty package cache, and expect 77.
set -uo pipefail
src="$1"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/bin" "$tmp/cache"
printf '#!/bin/sh\necho "npm: network unreachable" >&2\nexit 1\n' > "$tmp/bin/npm"
chmod +x "$tmp/bin/npm"
PATH="$tmp/bin:$PATH" ZYNKEY_DATA_CACHE="$tmp/cache" bash "$src/tests/tool/regenerate_data.sh" "$src"
rc=$?
if [ "$rc" -ne 77 ]; then
  echo "regenerate_data.sh exited $rc without a registry; expected 77 (skipped)" >&2
  exit 1
fi
echo "skips without a registry"
