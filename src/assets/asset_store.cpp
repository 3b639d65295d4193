/*
 * Reads an embedded table: find binary-searches the path-sorted records, get decompresses one
 * record's slice of the shared blob, policy_hashes gathers the hash sources for a page, and
 * entries lists each record's stream still compressed.
 */
#include "assets/asset_store.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <memory>

namespace vellora::assets {

std::optional<std::string> brotli_decompress(std::span<const unsigned char> stream, std::size_t size_hint) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!decoder) return std::nullopt;

  std::string out;
  // The first buffer is the largest of the hint, the stream length and 64 bytes; a hint of 100
  // with a 30-byte stream gives 100, and a 250-byte file then grows it to 200, then 400, before it
  // is cut to 250.
  out.resize(std::max<std::size_t>({size_hint, stream.size(), 64}));
  std::size_t available_in = stream.size();
  const std::uint8_t* next_in = stream.data();
  std::size_t written = 0;
  for (;;) {
    std::size_t available_out = out.size() - written;
    // Recomputed on each pass because doubling the string may move its storage.
    auto* next_out = reinterpret_cast<std::uint8_t*>(out.data()) + written;
    const BrotliDecoderResult result =
        BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    // available_out came in as the free space after `written`, so this gives the new total
    // written.
    written = out.size() - available_out;
    if (result == BROTLI_DECODER_RESULT_SUCCESS) {
      if (available_in != 0) return std::nullopt;  // bytes after the end of the stream
      out.resize(written);
      return out;
    }
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
      out.resize(out.size() * 2);
      continue;
    }
    // All input was given at once, so a request for more input means the stream is truncated.
    return std::nullopt;  // error, or the stream ends early
  }
}

const AssetRecord* AssetStore::find(std::string_view path) const {
  const auto records = table_.records;
  const auto it = std::lower_bound(records.begin(), records.end(), path,
                                   [](const AssetRecord& record, std::string_view key) { return record.path < key; });
  // lower_bound lands on the first path not below the key, so the exact compare keeps a lookup of
  // "/a" from returning "/ab".
  if (it == records.end() || it->path != path) return nullptr;
  return &*it;
}

std::optional<std::string> AssetStore::get(std::string_view path) const {
  const AssetRecord* record = find(path);
  if (!record) return std::nullopt;
  return brotli_decompress({table_.blob + record->offset, record->stored_size}, record->size);
}

std::vector<PolicyHash> AssetStore::policy_hashes(std::string_view path) const {
  std::vector<PolicyHash> hashes;
  for (std::string_view source : table_.script_hashes) hashes.push_back({PolicyHash::Kind::Script, source});
  for (const PageHashes& page : table_.page_hashes) {
    if (page.page != path) continue;
    for (std::string_view source : page.script_hashes) hashes.push_back({PolicyHash::Kind::Script, source});
    for (std::string_view source : page.style_hashes) hashes.push_back({PolicyHash::Kind::Style, source});
  }
  return hashes;
}

std::vector<AssetEntry> AssetStore::entries() const {
  std::vector<AssetEntry> list;
  list.reserve(table_.records.size());
  for (const AssetRecord& record : table_.records)
    list.push_back({record.path, {table_.blob + record.offset, record.stored_size}});
  return list;
}

}  // namespace vellora::assets
