#include "account/library_sync.hpp"

#include <gtest/gtest.h>

#include "account/account_service.hpp"
#include "account_test_support.hpp"
#include "wait_until.hpp"

namespace vellora::account::testing {
namespace {

Json item(Json id, const char* version, const char* magic = "PK", int size = 64) {
  return {{"id", std::move(id)}, {"version", version}, {"body", {{"magic", magic}, {"size", size}}}};
}

class LibrarySync : public ::testing::Test {
 protected:
  void SetUp() override {
    Saved saved;
    saved.email = "a@example.test";
    store = make_store(folder.path, service.ca_file(), saved, settings());
  }
  virtual HttpClientSettings settings() { return {}; }

  // Signs in to the fake with this library and syncs.
  Expected<int> sync(Json library, Json extra = Json::object()) {
    Json data = {{"accounts", {{{"email", "a@example.test"}, {"password", "pw"}, {"library", std::move(library)}}}}};
    data.update(extra);
    service.set(data);
    if (store->with_saved([](const Saved& s) { return s.session.empty(); })) {
      auto reply = decode_reply(*store, service.base(),
                                {HttpMethod::Post, "/v1/auth/login", Json{{"email", "a@example.test"}, {"password", "pw"}}, false});
      if (!reply) return fail("sign-in: " + reply.error());
      store->with_saved([&](Saved& s) { s.session = (*reply)["session"].get<std::string>(); });
    }
    service.clear_requests();
    return sync_now();
  }
  // A sync for the saved sign-in.
  Expected<int> sync_now() { return sync_library(*store, service.base(), record().session); }
  Saved record() { return store->with_saved([](const Saved& saved) { return saved; }); }
  std::vector<std::string> downloads() {
    std::vector<std::string> out;
    for (const auto& path : service.paths())
      if (path.find("/download") != std::string::npos) out.push_back(path.substr(std::string("GET /v1/library/").size()));
    return out;
  }

  FakeService service;
  TempFolder folder;
  std::shared_ptr<AccountStore> store;
};

TEST_F(LibrarySync, NewChangedMissingAndRemovedModels) {
  Json fox = item("fox", "1", "glTF");
  fox["title"] = "Fox";
  fox["package"] = "vask.fox3d";
  Json owl = item("owl", "1", "PK");
  Json odd = item("odd", "1", "XY");
  odd["title"] = std::string(70, 'a') + "éééééééééé";  // 80 characters
  auto count = sync({fox, owl, odd});
  ASSERT_TRUE(count) << count.error();
  EXPECT_EQ(*count, 3);
  Saved saved = record();
  EXPECT_EQ(saved.models.at("fox"), (OwnedModel{"Fox", "1", "vask.fox3d", "3d"}));
  EXPECT_EQ(saved.models.at("owl"), (OwnedModel{"owl", "1", "owl", "2d"}));  // no title: the id
  EXPECT_EQ(saved.models.at("odd").kind, "2d");                              // neither: stored as 2d
  EXPECT_EQ(saved.models.at("odd").title, std::string(60, 'a'));
  EXPECT_EQ(read_file(model_file_path(folder.path, "fox")).substr(0, 4), "glTF");
  EXPECT_EQ(saved_on_disk(folder.path), saved);

  // Unchanged: nothing downloaded. A new version, and a file deleted behind our back: downloaded again.
  fs::remove(model_file_path(folder.path, "owl"));
  fox["version"] = "2";
  count = sync({fox, owl, odd});
  EXPECT_EQ(*count, 2);
  EXPECT_EQ(downloads(), (std::vector<std::string>{"fox/download", "owl/download"}));
  EXPECT_EQ(record().models.at("fox").version, "2");

  // No longer listed: entry and file go.
  count = sync({fox});
  EXPECT_EQ(*count, 0);
  EXPECT_EQ(record().models.size(), 1u);
  EXPECT_FALSE(fs::exists(model_file_path(folder.path, "owl")));
  EXPECT_EQ(saved_on_disk(folder.path).models.size(), 1u);
}

TEST_F(LibrarySync, ItemsWithBadIdsAreSkippedAndCountAsAbsent) {
  ASSERT_TRUE(sync({item("keep", "1")}));
  auto count = sync({item(5, "1"), item(std::string(65, 'x'), "1"), item(".x", "1"), item("a/b", "1"),
                     {{"id", "noversion"}}, item("keep", "1")});
  EXPECT_EQ(*count, 0);
  EXPECT_TRUE(downloads().empty());
  EXPECT_EQ(record().models.size(), 1u);

  // A library that lists nothing usable removes every stored model.
  for (const Json& reply : {Json{{"other", 1}}, Json{{"models", "x"}}, Json::array()}) {
    ASSERT_TRUE(sync({item("keep", "1")}));
    service.set({{"accounts", {{{"email", "a@example.test"}, {"password", "pw"}}}},
                 {"routes", {{"/v1/library", {{"status", 200}, {"json", reply}}}}}});
    EXPECT_EQ(*sync_now(), 0);
    EXPECT_TRUE(record().models.empty()) << reply.dump();
    EXPECT_FALSE(fs::exists(model_file_path(folder.path, "keep")));
  }
}

TEST_F(LibrarySync, ARefusedDownloadEndsTheSyncAndKeepsWhatCameBefore) {
  ASSERT_TRUE(sync({item("old", "1")}));
  Json no_header = item("b", "1");
  no_header["package"] = nullptr;
  Json bad_header = item("c", "1");
  bad_header["package"] = "a/b";
  Json cut = item("d", "1", "PK", 100000);
  cut["cutAfter"] = 5000;
  Json failing = item("e", "1");
  failing["status"] = 500;
  const std::pair<Json, std::string> cases[] = {
      {no_header, "The server sent a model this app cannot accept."},
      {bad_header, "The server sent a model this app cannot accept."},
      {cut, "A download was interrupted. Try again."},
      {failing, "This model is no longer available."},
  };
  for (const auto& [refused, error] : cases) {
    auto result = sync({item("a", "1"), refused, item("z", "1")});
    ASSERT_FALSE(result) << refused.dump();
    EXPECT_EQ(result.error(), error);
    Saved saved = record();
    EXPECT_TRUE(saved.models.count("a"));
    EXPECT_TRUE(saved.models.count("old"));  // no removal after an error
    EXPECT_FALSE(saved.models.count("z"));
    EXPECT_FALSE(saved.models.count(refused["id"].get<std::string>()));
  }
  // A 401 signs the computer out.
  auto expired = sync({item("a", "1")}, {{"revokeSessions", true}});
  EXPECT_EQ(expired.error(), "Your session has ended. Sign in again.");
  EXPECT_EQ(record().session, "");
  EXPECT_EQ(sync_now().error(), "Sign in first.");
}

TEST_F(LibrarySync, SizeCapIsExactAndReadingStopsOnceItIsPassed) {
  auto count = sync({item("max", "1", "PK", static_cast<int>(kMaxModelBytes))});
  ASSERT_TRUE(count) << count.error();
  EXPECT_EQ(fs::file_size(model_file_path(folder.path, "max")), kMaxModelBytes);

  auto over = sync({item("over", "1", "PK", static_cast<int>(kMaxModelBytes) + 1)});
  EXPECT_EQ(over.error(), "The server sent a model this app cannot accept.");
  EXPECT_FALSE(fs::exists(model_file_path(folder.path, "over")));

  // A body without a length is cut off once it passes the cap: far less than its 1 GiB is sent.
  Json endless = item("endless", "1", "PK", 1 << 30);
  endless["stream"] = true;
  over = sync({endless});
  EXPECT_EQ(over.error(), "The server sent a model this app cannot accept.");
  vellora::testing::wait_until([&] { return !service.streamed().empty(); });
  ASSERT_EQ(service.streamed().size(), 1u);
  EXPECT_LT(service.streamed()[0]["sent"].get<long>(), 4L * static_cast<long>(kMaxModelBytes));
}

class SlowLink : public LibrarySync {
  HttpClientSettings settings() override {
    HttpClientSettings quick;
    quick.timeout = std::chrono::milliseconds(1000);
    quick.inactivity = std::chrono::milliseconds(1500);
    return quick;
  }
};

TEST_F(SlowLink, DownloadsMayTakeLongerThanARequestButNotStall) {
  // About 2.5 s in all, never more than 0.25 s without a byte: fine for a download.
  Json slow = item("slow", "1", "PK", 10 * 65536);
  slow["chunkDelay"] = 0.25;
  auto count = sync({slow});
  ASSERT_TRUE(count) << count.error();
  EXPECT_EQ(*count, 1);

  // Silent for longer than the inactivity limit: interrupted.
  Json stalled = item("stalled", "1", "PK", 4 * 65536);
  stalled["stallAfter"] = 65536;
  stalled["stall"] = 3.5;
  EXPECT_EQ(sync({slow, stalled}).error(), "A download was interrupted. Try again.");
}

class TricklingLink : public LibrarySync {
  HttpClientSettings settings() override {
    HttpClientSettings limits;
    limits.timeout = std::chrono::milliseconds(5000);
    return limits;
  }
};

// A server that sends a byte every half second is never silent for the inactivity limit, but the
// 400 bytes would take 200 s: the download ends once it falls behind the floor rate (after about the
// 5 s of a whole request), and the sign-in that syncs answers.
TEST_F(TricklingLink, ADownloadThatTricklesEndsAndTheSignInAnswers) {
  Json trickle = item("trickle", "1", "PK", 400);
  trickle["trickle"] = 0.5;
  EXPECT_EQ(sync({trickle}).error(), "A download was interrupted. Try again.");
  EXPECT_TRUE(record().models.empty());

  store->with_saved([](Saved& saved) { saved.session.clear(); });
  service.clear_requests();
  Emitted emitted;
  auto info = account_login(*store, service.base(), "a@example.test", "pw", emitted.sink());
  ASSERT_TRUE(info) << info.error();
  EXPECT_EQ((*info)["signedIn"], true);
  EXPECT_TRUE(record().models.empty());
  EXPECT_EQ(downloads(), std::vector<std::string>{"trickle/download"});
}

}  // namespace
}  // namespace vellora::account::testing
