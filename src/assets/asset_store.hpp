#pragma once
// Read access to an embedded asset table. Every get() decompresses the whole stream anew into a
// buffer the caller owns; nothing is cached, so the store is immutable and safe from any thread.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "assets/asset_table.hpp"

namespace vellora::assets {

struct AssetEntry {
  std::string_view path;
  std::span<const unsigned char> data;  // the stored Brotli stream
};

struct PolicyHash {
  enum class Kind { Script, Style };
  Kind kind;
  std::string_view source;  // "'sha256-…'"
};

class AssetStore {
 public:
  AssetStore() = default;  // an empty table
  explicit AssetStore(const AssetTable& table) : table_(table) {}

  // The decompressed file at exactly `path`, or nothing when the table has no such entry or its
  // stream does not decompress to completion.
  std::optional<std::string> get(std::string_view path) const;

  // The script hashes of the table followed by the hash lists of `path` when it is a page.
  std::vector<PolicyHash> policy_hashes(std::string_view path) const;

  std::vector<AssetEntry> entries() const;

  std::string_view script_nonce_placeholder() const { return table_.script_nonce_placeholder; }
  std::string_view style_nonce_placeholder() const { return table_.style_nonce_placeholder; }

 private:
  const AssetRecord* find(std::string_view path) const;

  AssetTable table_;
};

// Decompresses one complete Brotli stream; nothing when it is damaged, truncated or followed by
// extra bytes. `size_hint` sizes the first buffer.
std::optional<std::string> brotli_decompress(std::span<const unsigned char> stream, std::size_t size_hint);

}  // namespace vellora::assets
