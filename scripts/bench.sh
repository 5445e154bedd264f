#!/usr/bin/env bash
# Speed and memory on the bundled English data at the bundled configuration, in one run:
#   - `zynkey spell` as a whole process on the development misspellings and on the running
#     text, beside `aspell -a` and `hunspell -a` on the same words (words per second, ratios);
#     top-1 of `zynkey eval misspellings`;
#   - `zynkey suggest hel` as a whole process, with its peak memory, over the bundled image and
#     over the text file;
#   - the in-process rows of bench/latin/bundled_bench.cpp: opening to the first suggestion,
#     resident memory, the keystroke replay of nextword-dev.txt and spelling the misspellings
#     (text file, then image), two images in one process, loads beside the raw read-and-split,
#     user-dictionary saves.
# Every timing is the median of several runs. Nothing is installed here: the comparison needs
# `scripts/install-deps.sh` (aspell, aspell-en) and `--with-eval-tools` (hunspell, hunspell-en-us).
#
# usage: scripts/bench.sh [BUILD_DIR]    (default: build, configured Release and built)
# environment: ZYN_BENCH_RUNS (default 3), ZYN_BENCH_CPU (a processor to pin every command to),
#   ZYN_BENCH_SENTENCES (sentences of the replay, default 300), ZYN_BENCH_EVAL (the development
#   data folder, default ../shared/eval beside the source tree, else /work/shared/eval),
#   ZYN_BENCH_HUNSPELL_RUNS (default 1: hunspell takes minutes on misspellings).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
runs="${ZYN_BENCH_RUNS:-3}"
hunspell_runs="${ZYN_BENCH_HUNSPELL_RUNS:-1}"
sentences="${ZYN_BENCH_SENTENCES:-300}"
eval_dir="${ZYN_BENCH_EVAL:-}"
if [[ -z "$eval_dir" ]]; then
  for dir in ../shared/eval /work/shared/eval; do
    if [[ -f "$dir/misspellings-dev.tsv" ]]; then eval_dir="$dir"; break; fi
  done
fi
[[ -n "$eval_dir" && -f "$eval_dir/misspellings-dev.tsv" ]] || { echo "bench: development data not found (set ZYN_BENCH_EVAL)" >&2; exit 2; }
zynkey="$build/tools/zynkey/zynkey"
bundled_bench="$build/bench/latin/zyn_bundled_bench"
for binary in "$zynkey" "$bundled_bench"; do
  [[ -x "$binary" ]] || { echo "bench: $binary not built (cmake --build $build)" >&2; exit 2; }
done
pin=()
if [[ -n "${ZYN_BENCH_CPU:-}" ]]; then pin=(taskset -c "$ZYN_BENCH_CPU"); fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# A new user: an empty data folder, so the tool starts from an empty user dictionary.
export XDG_DATA_HOME="$work/data"
cut -f1 "$eval_dir/misspellings-dev.tsv" > "$work/misspellings.txt"
cp "$eval_dir/running-dev.txt" "$work/running.txt"

# seconds: the median wall time of `runs` runs of the command (stdin from $input if set).
median_seconds() {
  local n="$1"; shift
  local times=()
  for ((i = 0; i < n; i++)); do
    local start end
    start=$(date +%s%N)
    if [[ -n "${input:-}" ]]; then "${pin[@]}" "$@" < "$input" > /dev/null 2>&1; else "${pin[@]}" "$@" > /dev/null 2>&1; fi
    end=$(date +%s%N)
    times+=("$(( end - start ))")
  done
  printf '%s\n' "${times[@]}" | sort -n | awk '{ t[NR] = $1 } END { m = (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2; printf "%.3f", m / 1e9 }'
}

have() { command -v "$1" > /dev/null 2>&1; }
div() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.6f", a / b }'; }

"${pin[@]}" "$zynkey" suggest warmup > /dev/null 2>&1 || true  # loads the data into the page cache
echo "== spell, whole process (median of $runs runs)"
for name in misspellings running; do
  input="$work/$name.txt"
  words=$(grep -c . "$input")
  z=$(median_seconds "$runs" "$zynkey" spell)
  printf '%-13s %5d words  zynkey   %7.3f s  %9.0f words/s\n' "$name" "$words" "$z" "$(div "$words" "$z")"
  if have aspell; then
    a=$(median_seconds "$runs" aspell -a -d en)
    printf '%-13s %5d words  aspell   %7.3f s  %9.0f words/s  zynkey speed / aspell speed %.2f\n' "$name" "$words" "$a" \
      "$(div "$words" "$a")" "$(div "$a" "$z")"
  else
    echo "aspell not installed (scripts/install-deps.sh)"
  fi
  if have hunspell; then
    h=$(median_seconds "$hunspell_runs" hunspell -a -d en_US)
    printf '%-13s %5d words  hunspell %7.3f s  %9.0f words/s  zynkey speed / hunspell speed %.2f\n' "$name" "$words" "$h" \
      "$(div "$words" "$h")" "$(div "$h" "$z")"
  else
    echo "hunspell not installed (scripts/install-deps.sh --with-eval-tools)"
  fi
done
unset input
echo "== spelling quality on the misspellings"
"${pin[@]}" "$zynkey" eval misspellings "$eval_dir/misspellings-dev.tsv" | grep -E '^(top-1|ms/word)'
# The bundled configuration maps the bundled image; the same configuration over the text file.
text_config="$work/text-config.json"
bundled_config="$build/data/en/config.json"
[[ -f "$bundled_config" ]] || bundled_config="data/en/config.json"
sed "s|\"en-base.zynimg\"|\"$PWD/data/en/en-base.zyndic\"|" "$bundled_config" > "$text_config"
peak_mb() {  # the peak resident memory of one run of the command, MB
  /usr/bin/time -f %M "${pin[@]}" "$@" 2>&1 > /dev/null | tail -1 | awk '{ printf "%.1f", $1 / 1024 }'
}
echo "== zynkey suggest hel, whole process (median of $((runs + 2)) runs)"
printf 'zynkey suggest hel, image      %.3f s, peak %s MB\n' "$(median_seconds $((runs + 2)) "$zynkey" suggest hel)" \
  "$(peak_mb "$zynkey" suggest hel)"
printf 'zynkey suggest hel, text file  %.3f s, peak %s MB\n' \
  "$(median_seconds $((runs + 2)) "$zynkey" --config "$text_config" suggest hel)" \
  "$(peak_mb "$zynkey" --config "$text_config" suggest hel)"
echo "== in process (text file, then image)"
"${pin[@]}" "$bundled_bench" first --runs="$runs"
"${pin[@]}" "$bundled_bench" memory
"${pin[@]}" "$bundled_bench" replay --sentences="$sentences"
"${pin[@]}" "$bundled_bench" replay --sentences="$sentences" --image
"${pin[@]}" "$bundled_bench" spell
"${pin[@]}" "$bundled_bench" spell --image
"${pin[@]}" "$bundled_bench" images --sentences="$sentences"
"${pin[@]}" "$bundled_bench" load --runs="$runs"
"${pin[@]}" "$bundled_bench" save --runs="$runs"
