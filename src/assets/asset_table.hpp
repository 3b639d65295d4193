#pragma once
// The shape of an embedded asset table. The build step (tools/embed_assets) generates one of these
// per asset folder: the Brotli streams live in one blob linked into the executable, and the records
// point into it. Records are sorted by path so a lookup is a binary search with an exact compare.
#include <cstddef>
#include <span>
#include <string_view>

namespace vellora::assets {

struct AssetRecord {
  std::string_view path;       // "/characters/index.json": absolute, case-sensitive
  std::size_t offset = 0;      // start of the stream in the blob
  std::size_t stored_size = 0; // length of the Brotli stream
  std::size_t size = 0;        // length of the file; only a hint for the output buffer
};

// Hash sources ("'sha256-…'") that apply to one page only.
struct PageHashes {
  std::string_view page;  // "/index.html"
  std::span<const std::string_view> script_hashes;
  std::span<const std::string_view> style_hashes;
};

struct AssetTable {
  const unsigned char* blob = nullptr;
  std::span<const AssetRecord> records;               // sorted by path
  std::span<const std::string_view> script_hashes;    // one per script file of the table
  std::span<const PageHashes> page_hashes;
  std::string_view script_nonce_placeholder;          // stands in the nonce attribute of inline scripts
  std::string_view style_nonce_placeholder;           // and of inline style elements
};

}  // namespace vellora::assets
