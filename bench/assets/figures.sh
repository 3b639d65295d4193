#!/usr/bin/env bash
# bench/assets/figures.sh BUILD_DIR
# Figures of the embedded asset table: executable size with the table, the table's stored size,
# serve_asset time (Google Benchmark) for the largest entry and the pages, and `brotli -d` on the
# same stored streams for comparison.
set -euo pipefail
build=${1:?usage: figures.sh BUILD_DIR}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

blob=$(find "$build" -name embedded.bin -path '*embedded-assets*' | head -1)
manifest=${blob%.bin}.manifest
echo "table: $(wc -l < "$manifest") entries, $(awk -F'\t' '{s+=$4} END {print s}' "$manifest") bytes of files, $(stat -c %s "$blob") bytes stored"
if [[ -x $build/src/vellora ]]; then
  echo "executable: $(stat -c %s "$build/src/vellora") bytes ($(size -A "$build/src/vellora" | awk '/^\.rodata/ {print $2}') bytes .rodata)"
fi

"$build/bench/assets/assets_bench" --benchmark_min_time=1 2>/dev/null | grep -E '^BM_'

# brotli -d on the streams the table stores: mean of 20 runs each, output thrown away.
dump=$(find "$build" -name asset_dump_embedded -type f -executable | head -1)
"$dump" "$work"
largest=$(sort -t$'\t' -k3 -n "$manifest" | tail -1 | cut -f1)
for path in "$largest" /index.html /settings.html; do
  stream="$work/entries$path.br"
  start=$(date +%s%N)
  for _ in $(seq 20); do brotli -d -c "$stream" > /dev/null; done
  end=$(date +%s%N)
  echo "brotli -d $path: $(( (end - start) / 20000 )) us per run (process start included)"
done
