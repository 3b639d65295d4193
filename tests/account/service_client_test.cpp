#include "account/service_client.hpp"

#include <gtest/gtest.h>

#include "account/catalogue.hpp"
#include "account_test_support.hpp"
#include "common/close_on_exec.hpp"
#include "open_descriptors.hpp"

namespace vellora::account::testing {
namespace {

const ServiceCall kLibrary{HttpMethod::Get, "/v1/library", std::nullopt, true};
const ServiceCall kProducts{HttpMethod::Get, "/v1/store/products", std::nullopt, false};

TEST(ServiceAddress, OnlyHttpsOrLocalHttp) {
  TempFolder folder;
  auto store = make_store(folder.path);
  // Nothing listens on port 9 of loopback: a local http address gets as far as the network.
  const std::pair<const char*, const char*> cases[] = {
      {"http://localhost:9", "Could not reach the Vellora server. Check your internet connection."},
      {"http://127.0.0.1:9/base/path/", "Could not reach the Vellora server. Check your internet connection."},
      {"HTTP://LOCALHOST:9", "Could not reach the Vellora server. Check your internet connection."},
      {"http://example.test", "The server address must start with https://."},
      {"http://127.0.0.2:9", "The server address must start with https://."},
      {"ftp://example.test", "The server address must start with https://."},
      {"mailto:someone@example.test", "The server address must start with https://."},
      {"not an address", "The server address in settings is not valid."},
      {"https://", "The server address in settings is not valid."},
      {"https://exa mple.test", "The server address in settings is not valid."},
      {"https://example.test:99999", "The server address in settings is not valid."},
      {"", "The server address in settings is not valid."},
  };
  for (const auto& [base, error] : cases) {
    auto reply = service_request(*store, base, kProducts);
    ASSERT_FALSE(reply) << base;
    EXPECT_EQ(reply.error(), error) << base;
  }
}

TEST(ServiceClient, ErrorRepliesSessionAndSignOutOn401) {
  FakeService service;
  TempFolder folder;
  auto store = make_store(folder.path, service.ca_file(), record_with("a@example.test", ""));

  // Signed out: a call that needs the session fails without any traffic.
  auto unsigned_call = decode_reply(*store, service.base(), kLibrary);
  EXPECT_EQ(unsigned_call.error(), "Sign in first.");
  EXPECT_TRUE(service.requests().empty());

  // A session is sent as a bearer token only where the call asks for it.
  store->with_saved([](Saved& s) { s.session = "sess-unknown"; });
  EXPECT_TRUE(decode_reply(*store, service.base(), kProducts));
  auto requests = service.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_FALSE(requests[0]["auth"].get<bool>());

  // 401 to a call with the session: signed out here and saved, with the service's message.
  auto expired = decode_reply(*store, service.base(), kLibrary);
  EXPECT_EQ(expired.error(), "Your session has ended. Sign in again.");
  EXPECT_TRUE(service.requests().back()["auth"].get<bool>());
  EXPECT_EQ(store->with_saved([](const Saved& s) { return s.session; }), "");
  EXPECT_EQ(saved_on_disk(folder.path).email, "a@example.test");
  EXPECT_EQ(saved_on_disk(folder.path).session, "");

  // Error texts: the "message" when it is a text (even empty), else the status.
  service.set({{"routes",
                {{"/v1/store/products", {{"status", 502}, {"raw", "<html>bad gateway</html>"}}},
                 {"/v1/auth/register", {{"status", 400}, {"json", {{"error", "x"}, {"message", ""}}}}},
                 {"/v1/auth/logout", {{"status", 409}, {"json", {{"message", 5}}}}},
                 {"/v1/library", {{"status", 200}, {"raw", "not json"}}}}}});
  EXPECT_EQ(decode_reply(*store, service.base(), kProducts).error(), "The server returned an error (502).");
  EXPECT_EQ(decode_reply(*store, service.base(), {HttpMethod::Post, "/v1/auth/register", Json::object(), false}).error(), "");
  EXPECT_EQ(decode_reply(*store, service.base(), {HttpMethod::Post, "/v1/auth/logout", std::nullopt, false}).error(),
            "The server returned an error (409).");
  store->with_saved([](Saved& s) { s.session = "sess-x"; });
  EXPECT_EQ(decode_reply(*store, service.base(), kLibrary).error(), "The server sent an unreadable reply.");
  // A 401 to a call without the session leaves the session alone.
  service.set({{"routes", {{"/v1/store/products", {{"status", 401}, {"json", {{"message", "No."}}}}}}}});
  EXPECT_EQ(decode_reply(*store, service.base(), kProducts).error(), "No.");
  EXPECT_EQ(store->with_saved([](const Saved& s) { return s.session; }), "sess-x");
}

TEST(ServiceClient, RefusesASessionThatWouldBreakTheHeader) {
  FakeService service;
  TempFolder folder;
  auto store = make_store(folder.path, service.ca_file(), record_with("", "abc\r\nX-Injected: 1"));
  EXPECT_EQ(decode_reply(*store, service.base(), kLibrary).error(),
            "Could not reach the Vellora server. Check your internet connection.");
  EXPECT_TRUE(service.requests().empty());
}

TEST(ServiceClient, JsonRepliesAreCappedAndBounded) {
  FakeService service;
  TempFolder folder;
  auto store = make_store(folder.path, service.ca_file());
  std::string deep = std::string(65, '[') + std::string(65, ']');
  service.set({{"routes", {{"/v1/store/products", {{"status", 200}, {"raw", deep}}}}}});
  EXPECT_EQ(store_list(*store, service.base()).error(), "The server sent an unreadable reply.");

  // A reply larger than the cap is not read to its end.
  service.set({{"routes", {{"/v1/store/products", {{"status", 200}, {"raw", "\"" + std::string(kMaxJsonReplyBytes, 'x') + "\""}}}}}});
  EXPECT_EQ(store_list(*store, service.base()).error(), "The server sent an unreadable reply.");

  const Json products = {{"products", {{{"id", "fox"}, {"kind", "model"}, {"title", "Fox"}, {"hasPreview", true}}}}};
  service.set({{"products", products["products"]}});
  EXPECT_EQ(*store_list(*store, service.base()), products);
}

TEST(ServiceClient, NothingItKeepsOpenReachesAProgramStartedLater) {
  FakeService service;
  TempFolder folder;
  auto store = make_store(folder.path, service.ca_file());
  ASSERT_TRUE(store_list(*store, service.base()));
  // The handle and its connection stay open for the next request; neither they nor libcurl's own
  // socket pairs may reach a web process started meanwhile.
  const auto port = static_cast<std::uint16_t>(std::stoi(service.base().substr(service.base().rfind(':') + 1)));
  EXPECT_FALSE(vellora::testing::tcp_sockets_on_port(port, true).empty());
  for (int fd : vellora::testing::open_descriptors()) {
    if (fd <= 2) continue;
    EXPECT_TRUE(is_close_on_exec(fd)) << fs::read_symlink("/proc/self/fd/" + std::to_string(fd));
  }
}

TEST(ServiceClient, NoAnswerIsUnreachableAndTheWholeRequestHasATimeLimit) {
  FakeService service;
  TempFolder folder;
  HttpClientSettings quick;
  quick.timeout = std::chrono::milliseconds(700);
  auto store = make_store(folder.path, service.ca_file(), {}, quick);
  service.set({{"delay", 3}});
  EXPECT_EQ(store_list(*store, service.base()).error(),
            "Could not reach the Vellora server. Check your internet connection.");
  // A certificate the client does not trust is no answer either.
  auto untrusting = make_store(folder.path);
  service.set(Json::object());
  EXPECT_EQ(store_list(*untrusting, service.base()).error(),
            "Could not reach the Vellora server. Check your internet connection.");
}

}  // namespace
}  // namespace vellora::account::testing
