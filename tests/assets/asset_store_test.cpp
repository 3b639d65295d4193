/*
 * Tests AssetStore over tables built by hand. HandTable packs Brotli streams, each made by
 * compress, into one blob and records each stream's offset, length and size hint. This yields
 * tables with damaged streams, which get and serve_asset must treat as missing, while entries
 * still lists the raw bytes. A second test checks the order in which policy_hashes merges the
 * table-wide script hashes with one page's own hashes.
 */
#include "assets/asset_store.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include "assets/serve_asset.hpp"

namespace {

using vellora::assets::AssetRecord;
using vellora::assets::AssetStore;
using vellora::assets::AssetTable;

std::string compress(const std::string& text) {
  // The size starts as the encoder's worst-case bound plus slack. BrotliEncoderCompress overwrites
  // it with the real length, which the resize then keeps.
  std::size_t size = BrotliEncoderMaxCompressedSize(text.size()) + 16;
  std::string out(size, '\0');
  EXPECT_TRUE(BrotliEncoderCompress(5, 22, BROTLI_MODE_GENERIC, text.size(),
                                    reinterpret_cast<const uint8_t*>(text.data()), &size,
                                    reinterpret_cast<uint8_t*>(out.data())));
  out.resize(size);
  return out;
}

// A hand-made table over one blob, for streams the generator would never write.
struct HandTable {
  std::string blob;
  std::vector<AssetRecord> records;
  std::vector<std::string> paths;

  void add(std::string path, const std::string& stream, std::size_t size_hint) {
    paths.push_back(std::move(path));
    // The offset is the blob length before this append. The first stream sits at 0, and the next
    // starts at the first one's length.
    records.push_back({{}, blob.size(), stream.size(), size_hint});
    blob += stream;
  }
  AssetTable table() {
    // Paths are bound only once every add is done, when the paths vector no longer grows.
    for (std::size_t i = 0; i < records.size(); ++i) records[i].path = paths[i];
    // The table points into blob, so this HandTable must outlive any store built from it.
    return {reinterpret_cast<const unsigned char*>(blob.data()), records, {}, {}, {}, {}};
  }
};

TEST(AssetStore, DamagedStreamsCountAsMissing) {
  const std::string page = "<!doctype html><title>avatar</title>";
  const std::string script(100000, 'x');
  const std::string good = compress(script);
  HandTable hand;  // paths in sorted order
  // A valid stream followed by extra bytes is refused, so decoding must use up the stream exactly.
  hand.add("/a-extra.js", good + "trailing", script.size());
  hand.add("/b-small-hint.js", good, 1);
  // Dropping only the last byte is enough to make the stream incomplete.
  hand.add("/c-truncated.js", good.substr(0, good.size() - 1), script.size());
  hand.add("/d-garbage.js", "not brotli at all", 10);
  hand.add("/index.html", compress(page), page.size());
  const AssetStore store(hand.table());

  EXPECT_FALSE(store.get("/a-extra.js"));
  EXPECT_EQ(store.get("/b-small-hint.js"), script) << "the buffer grows past a short size hint";
  EXPECT_FALSE(store.get("/c-truncated.js"));
  EXPECT_FALSE(store.get("/d-garbage.js"));
  EXPECT_EQ(store.get("/index.html"), page);
  // Lookup wants an exact path match: no prefix match and no trailing slash.
  EXPECT_FALSE(store.get("/index.htm"));
  EXPECT_FALSE(store.get("/index.html/"));

  // A request for a damaged entry is answered like a missing one: with the avatar page.
  const auto response = vellora::assets::serve_asset(store, {"vellora://localhost/c-truncated.js", "/c-truncated.js"});
  // The fallback keeps status 200 and serves the decoded index page.
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.body, page);

  // entries gives the stored streams undecoded, damaged ones included, in table order.
  const auto entries = store.entries();
  ASSERT_EQ(entries.size(), 5u);
  EXPECT_EQ(entries[4].path, "/index.html");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(entries[3].data.data()), entries[3].data.size()),
            "not brotli at all");
}

TEST(AssetStore, PolicyHashesAreTheScriptHashesThenThePagesOwn) {
  using vellora::assets::PageHashes;
  using vellora::assets::PolicyHash;
  static constexpr std::string_view script_hashes[] = {"'sha256-A'", "'sha256-B'"};
  static constexpr std::string_view page_scripts[] = {"'sha256-P'"};
  static constexpr std::string_view page_styles[] = {"'sha256-S'"};
  static const PageHashes pages[] = {{"/index.html", page_scripts, page_styles}};
  // There is no blob and there are no records; only the hash parts of the table are filled.
  const AssetStore store(AssetTable{nullptr, {}, script_hashes, pages, {}, {}});

  const auto for_page = store.policy_hashes("/index.html");
  // Two table-wide script hashes come first, then the page's script hash, then its style hash: 2 +
  // 1 + 1 = 4.
  ASSERT_EQ(for_page.size(), 4u);
  EXPECT_EQ(for_page[0].source, "'sha256-A'");
  EXPECT_EQ(for_page[2].source, "'sha256-P'");
  EXPECT_EQ(for_page[2].kind, PolicyHash::Kind::Script);
  EXPECT_EQ(for_page[3].source, "'sha256-S'");
  EXPECT_EQ(for_page[3].kind, PolicyHash::Kind::Style);
  // A page with no entry of its own gets only the two table-wide hashes.
  EXPECT_EQ(store.policy_hashes("/settings.html").size(), 2u);
}

}  // namespace
