#!/usr/bin/env bash
# check_table.sh ASSET_DUMP MANIFEST
# Checks an embedded asset table against its source files with tools that share no code with it:
# `brotli -d` must give back each file (pages with their nonce placeholder attributes removed), and
# `openssl dgst -sha256 -binary | base64` must give the hash source listed for each script.
set -euo pipefail
dump=$1 manifest=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$dump" "$work"
{ read -r script_token; read -r style_token; } < "$work/placeholders.txt"

failures=0 entries=0 scripts=0
while IFS=$'\t' read -r path source stored size; do
  entries=$((entries + 1))
  decoded="$work/decoded"
  if ! brotli -d -c "$work/entries$path.br" > "$decoded"; then
    echo "FAIL $path: brotli cannot decompress the stored stream"; failures=$((failures + 1)); continue
  fi
  if [[ $path == *.html ]]; then
    sed -e "s/ nonce=\"$script_token\"//g" -e "s/ nonce=\"$style_token\"//g" "$decoded" > "$decoded.page"
    decoded="$decoded.page"
  fi
  if ! cmp -s "$decoded" "$source"; then
    echo "FAIL $path: decompresses to something other than $source"; failures=$((failures + 1))
  fi
  if [[ $path == *.js || $path == *.mjs ]]; then
    scripts=$((scripts + 1))
    hash="'sha256-$(openssl dgst -sha256 -binary "$source" | base64 -w0)'"
    if ! grep -qxF "$hash" "$work/script-hashes.txt"; then
      echo "FAIL $path: no script hash $hash"; failures=$((failures + 1))
    fi
  fi
done < "$manifest"

listed=$(grep -c . "$work/script-hashes.txt" || true)
if [[ $listed -ne $scripts ]]; then
  echo "FAIL the table lists $listed script hashes for $scripts scripts"; failures=$((failures + 1))
fi
stored=$(find "$work/entries" -type f | wc -l)
if [[ $stored -ne $entries ]]; then
  echo "FAIL the table holds $stored entries, the manifest $entries"; failures=$((failures + 1))
fi
if [[ $entries -eq 0 ]]; then echo "FAIL the manifest lists no entries"; failures=$((failures + 1)); fi
echo "$entries entries, $scripts scripts, $failures failures"
[[ $failures -eq 0 ]]
