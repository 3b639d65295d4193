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
dump=$(find "$build" -name asset_dump_embedded -type f -executable | head -1)
for exe in "$build/src/vellora" "$dump"; do
  [[ -x $exe ]] || continue
  table=$((16#$(nm -S "$exe" | awk '/ vellora_asset_blob_embedded$/ {print $2}')))
  echo "executable $(basename "$exe"): $(stat -c %s "$exe") bytes, of which the table's blob $table bytes"
done

"$build/bench/assets/assets_bench" --benchmark_min_time=1 2>/dev/null | grep -E '^BM_'

# brotli -d on the streams the table stores: mean of 20 runs each, output thrown away. CPU time is
# shown beside wall time because the build machine is often busy.
"$dump" "$work"
largest=$(sort -t$'\t' -k3 -n "$manifest" | tail -1 | cut -f1)
: | brotli -c > "$work/empty.br"
for path in "$largest" /index.html /settings.html ""; do
  stream="$work/entries$path.br"
  [[ -n $path ]] || { stream="$work/empty.br"; path="(empty stream: process start alone)"; }
  TIMEFORMAT='%R %U %S'
  read -r wall user sys < <({ time (for _ in $(seq 20); do brotli -d -c "$stream" > /dev/null; done); } 2>&1)
  echo "brotli -d $path: per run $(echo "$wall * 50" | bc) ms wall, $(echo "($user + $sys) * 50" | bc) ms CPU (process start included)"
done
