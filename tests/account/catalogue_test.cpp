/*
 * Tests the catalogue calls against the fake maker's service: the product list, preview and
 * gallery picture downloads, the picture size cap, and argument checks that refuse before any
 * request is sent. Each test starts its own fake service and temporary folder, then writes the
 * service's data before calling.
 */
#include "account/catalogue.hpp"

#include <gtest/gtest.h>

#include "account_test_support.hpp"

namespace vellora::account::testing {
namespace {

TEST(Catalogue, ListAndPicturesWithTheirLimits) {
  FakeService service;
  TempFolder folder;
  auto store = make_store(folder.path, service.ca_file(), record_with("", "sess-kept"));
  Json gallery = Json::array();
  // Seventeen gallery pictures, indices 0 to 16, sized 100 to 116 bytes, so fetching index 16
  // should give 116 bytes.
  for (int i = 0; i <= 16; ++i) gallery.push_back({{"size", 100 + i}});
  service.set({{"products", {{{"id", "fox"}, {"kind", "model"}}}},
               {"pictures",
                {{"fox", {{"preview", {{"size", kMaxPictureBytes}}}, {"gallery", gallery}}},
                 {"big", {{"preview", {{"size", kMaxPictureBytes + 1}}}}},
                 {"cut", {{"preview", {{"size", 5000}, {"cutAfter", 100}}}}}}}});

  // The list works signed in or not, and never sends the session.
  ASSERT_TRUE(store_list(*store, service.base()));
  // The last logged request is the list call, and "auth" records whether it carried the session.
  EXPECT_FALSE(service.requests().back()["auth"].get<bool>());

  auto preview = store_preview(*store, service.base(), "fox");
  ASSERT_TRUE(preview) << preview.error();
  // A preview of exactly kMaxPictureBytes is accepted, while "big", one byte over, is refused.
  EXPECT_EQ(preview->size(), kMaxPictureBytes);
  EXPECT_EQ(preview->substr(0, 4), "\x89PNG");
  EXPECT_EQ(store_preview(*store, service.base(), "big").error(), "The preview is too large.");
  // "cutAfter" makes the fake stop after 100 of the 5000 bytes.
  EXPECT_EQ(store_preview(*store, service.base(), "cut").error(), "Could not download the preview.");
  EXPECT_EQ(store_preview(*store, service.base(), "none").error(), "No such picture.");
  EXPECT_EQ(store_gallery(*store, service.base(), "fox", 16)->size(), 116u);
  for (const auto& request : service.requests()) EXPECT_FALSE(request["auth"].get<bool>());

  // Outside the rules: refused without a request.
  service.clear_requests();
  // Index 17, ids with a slash or leading dot, and a 65-character id are all refused locally; the
  // log emptied above stays empty.
  EXPECT_EQ(store_gallery(*store, service.base(), "fox", 17).error(), "No such item.");
  EXPECT_EQ(store_preview(*store, service.base(), "a/b").error(), "No such item.");
  EXPECT_EQ(store_preview(*store, service.base(), ".x").error(), "No such item.");
  EXPECT_EQ(store_gallery(*store, service.base(), std::string(65, 'x'), 0).error(), "No such item.");
  EXPECT_TRUE(service.requests().empty());
}

TEST(Catalogue, APictureHasOneLimitForTheWholeRequest) {
  FakeService service;
  TempFolder folder;
  HttpClientSettings limits;
  limits.timeout = std::chrono::milliseconds(2000);
  limits.inactivity = std::chrono::milliseconds(10'000);
  // Only the 2 s whole-request limit can end this download: 24 pieces at 0.25 s take about 6 s,
  // but no gap reaches the 10 s inactivity limit.
  auto store = make_store(folder.path, service.ca_file(), {}, limits);
  // A 64 KiB piece every quarter second: about 6 s in all, never near the inactivity limit.
  service.set({{"pictures", {{"slow", {{"preview", {{"size", 24 * 65536}, {"chunkDelay", 0.25}}}}}}}});
  auto preview = store_preview(*store, service.base(), "slow");
  // The message after the assertion runs only when the preview succeeded, so reading its size
  // there is valid.
  ASSERT_FALSE(preview) << "the whole picture came, " << preview->size() << " bytes";
  EXPECT_EQ(preview.error(), "Could not download the preview.");
}

}  // namespace
}  // namespace vellora::account::testing
