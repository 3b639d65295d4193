// The request guard, the routes and the limiter, over raw HTTP against a running server.
#include <gtest/gtest.h>

#include "mcp/request_guard.hpp"
#include "server_fixture.hpp"

namespace vellora::mcp {
namespace {

using namespace std::chrono_literals;
using testing::PING;
using testing::PONG;
using testing::RawConnection;
using testing::ServerFixture;
using testing::TEST_TOKEN;

TEST(McpGuard, HeadersOverRawHttp) {
  ServerFixture server;
  const std::string port = std::to_string(server.port);
  const std::string auth = server.auth_header();
  const std::string key = event_key(TEST_TOKEN);
  // The upper-case copies show that key and token are compared case-sensitively.
  std::string upper_key = key;
  for (auto& c : upper_key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::string upper_token = TEST_TOKEN;
  for (auto& c : upper_token) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

  struct Case {
    std::string label;
    std::string request;
    unsigned status;
  };
  const std::string host = server.host_header();
  // "key in the body" shows that a POST's key is read only from the query, never from the JSON
  // body.
  const std::vector<Case> cases = {
      {"valid", server.post("/mcp", PING, host + auth), 200},
      {"localhost host", server.post("/mcp", PING, "Host: localhost:" + port + "\r\n" + auth), 200},
      {"origin with a valid token", server.post("/mcp", PING, host + auth + "Origin: http://example.com\r\n"), 403},
      {"empty origin", server.post("/mcp", PING, host + auth + "Origin: \r\n"), 403},
      {"origin on /event", server.get("/event?key=" + key + "&name=x", host + "Origin: null\r\n"), 403},
      {"host in capitals", server.post("/mcp", PING, "Host: LOCALHOST:" + port + "\r\n" + auth), 403},
      {"host without port", server.post("/mcp", PING, "Host: 127.0.0.1\r\n" + auth), 403},
      {"host with another port", server.post("/mcp", PING, "Host: 127.0.0.1:1\r\n" + auth), 403},
      {"ipv6 host", server.post("/mcp", PING, "Host: [::1]:" + port + "\r\n" + auth), 403},
      {"host with a non-ASCII byte", server.post("/mcp", PING, "Host: 127.0.0.1:" + port + "\xC3\xA9\r\n" + auth), 403},
      {"missing host", server.post("/mcp", PING, auth), 403},
      {"origin checked before token", server.post("/mcp", PING, host + "Origin: x\r\n"), 403},
      {"host checked before token", server.post("/mcp", PING, "Host: example.com\r\n"), 403},
      {"no authorization", server.post("/mcp", PING, host), 401},
      {"lower-case scheme", server.post("/mcp", PING, host + "Authorization: bearer " + TEST_TOKEN + "\r\n"), 401},
      {"two spaces", server.post("/mcp", PING, host + "Authorization: Bearer  " + TEST_TOKEN + "\r\n"), 401},
      {"empty token", server.post("/mcp", PING, host + "Authorization: Bearer \r\n"), 401},
      {"token in other case", server.post("/mcp", PING, host + "Authorization: Bearer " + upper_token + "\r\n"), 401},
      {"token prefix", server.post("/mcp", PING, host + server.auth_header(TEST_TOKEN.substr(0, 63))), 401},
      {"token plus a byte", server.post("/mcp", PING, host + server.auth_header(TEST_TOKEN + "0")), 401},
      {"basic scheme", server.post("/mcp", PING, host + "Authorization: Basic " + TEST_TOKEN + "\r\n"), 401},
      {"event key does not open /mcp", server.post("/mcp?key=" + key, PING, host), 401},
      {"event key on GET /event", server.get("/event?key=" + key + "&kind=follow&user=Ann", host), 200},
      {"event key in capitals", server.get("/event?key=" + upper_key + "&kind=follow&user=Ann", host), 401},
      {"wrong key, valid bearer", server.get("/event?key=nope&kind=follow&user=Ann", host + auth), 200},
      {"empty key", server.get("/event?key=&name=x", host), 401},
      {"bearer on GET /event", server.get("/event?name=x", host + auth), 200},
      {"event key on POST /event", server.post("/event?key=" + key, R"({"name":"x"})", host), 200},
      {"key in the body is not read", server.post("/event", R"({"name":"x","key":")" + key + R"("})", host), 401},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    server.clock.advance(1s);  // a full bucket for every case
    RawConnection connection(server.port);  // a refusal closes its connection
    auto response = connection.exchange(c.request);
    ASSERT_FALSE(response.closed);
    EXPECT_EQ(response.status, c.status);
    // Every refusal comes with an empty body.
    if (c.status >= 400) {
      EXPECT_EQ(response.body, "");
    }
  }
}

// Calls guard_request directly. It returns 0 when the request passes and the refusal status
// otherwise. The third argument carries the event key, which is absent for these /mcp headers.
TEST(McpGuard, TrailingSpaceAfterTheToken) {
  // On the wire an HTTP parser drops trailing white space of a header value, so this is checked on
  // the header list the guard is given.
  auto host = std::make_shared<testing::FakeMcpHost>();
  McpServerState state(TEST_TOKEN, host, 47821);
  HeaderList headers{{"Host", "127.0.0.1:47821"}, {"Authorization", "Bearer " + TEST_TOKEN + " "}};
  EXPECT_EQ(guard_request(state, headers, std::nullopt), 401u);
  headers[1].second.pop_back();
  EXPECT_EQ(guard_request(state, headers, std::nullopt), 0u);
  McpServerState no_token("", host, 47821);
  // With an empty configured token, an empty bearer and an empty key are both refused, so an unset
  // token opens nothing.
  EXPECT_EQ(guard_request(no_token, {{"Host", "127.0.0.1:47821"}, {"Authorization", "Bearer "}}, std::string("")), 401u);
}

// Unknown paths give 404; matching is exact-case and rejects a trailing slash. Known paths with an
// unsupported method give 405 with an Allow header. Both are answered without any Host, Origin or
// token check.
TEST(McpGuard, UnknownPathsAndMethodsSkipTheGuard) {
  ServerFixture server;
  struct Case {
    std::string request;
    unsigned status;
  };
  const std::vector<Case> cases = {
      {"GET /nope HTTP/1.1\r\n\r\n", 404},
      {"POST /MCP HTTP/1.1\r\nContent-Length: 0\r\n\r\n", 404},
      {"POST /mcp/ HTTP/1.1\r\nContent-Length: 0\r\n\r\n", 404},
      {"GET /mcp HTTP/1.1\r\nOrigin: x\r\n\r\n", 405},
      {"DELETE /mcp HTTP/1.1\r\n\r\n", 405},
      {"PUT /event HTTP/1.1\r\nContent-Length: 0\r\n\r\n", 405},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    RawConnection connection(server.port);
    auto response = connection.exchange(c.request);
    EXPECT_EQ(response.status, c.status);
    if (c.status == 405) {
      EXPECT_NE(response.head.find("Allow: "), std::string::npos);
    }
  }
  // None of them took a request from the bucket.
  RawConnection connection(server.port);
  // Thirty pings in a row still pass, which a bucket of thirty allows only if the earlier requests
  // took nothing.
  for (int i = 0; i < 30; ++i) {
    EXPECT_EQ(connection.exchange(server.post("/mcp", PING, server.host_header() + server.auth_header())).status, 200u);
  }
}

// The bucket holds 30 and refills at 30 a second on the fixture's manual clock. Only requests that
// pass the guard take from it, and an empty bucket answers 429 with an empty body.
TEST(McpGuard, LimiterHoldsThirtyASecond) {
  ServerFixture server;
  RawConnection connection(server.port);
  const std::string ok = server.post("/mcp", PING, server.host_header() + server.auth_header());
  const std::string unauthorised = server.post("/mcp", PING, server.host_header());
  const std::string forbidden = server.post("/mcp", PING, server.host_header() + server.auth_header() + "Origin: x\r\n");

  // Each refused request uses a fresh connection, because a refusal closes its connection.
  const auto refused = [&server](const std::string& request) { return RawConnection(server.port).exchange(request).status; };

  for (int i = 0; i < 30; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(connection.exchange(ok).status, 200u);
    EXPECT_EQ(refused(unauthorised), 401u);  // refusals take nothing
    EXPECT_EQ(refused(forbidden), 403u);
  }
  auto limited = connection.exchange(ok);
  EXPECT_EQ(limited.status, 429u);
  EXPECT_EQ(limited.body, "");
  EXPECT_EQ(refused(unauthorised), 401u);  // the guard's order holds while limited

  server.clock.advance(1s);
  // After a full second, exactly thirty more requests pass.
  for (int i = 0; i < 30; ++i) EXPECT_EQ(connection.exchange(ok).status, 200u) << i;
  EXPECT_EQ(connection.exchange(ok).status, 429u);

  // Half a second refills 15; a refused request keeps the refilled value.
  server.clock.advance(500ms);
  for (int i = 0; i < 15; ++i) EXPECT_EQ(connection.exchange(ok).status, 200u) << i;
  EXPECT_EQ(connection.exchange(ok).status, 429u);
  // 1e9 / 30 is 33,333,333 ns, and the extra 1000 ns covers rounding. Exactly one token comes
  // back, so the following request is limited again.
  server.clock.advance(std::chrono::nanoseconds(1'000'000'000 / 30 + 1000));
  EXPECT_EQ(connection.exchange(ok).status, 200u);
  EXPECT_EQ(connection.exchange(ok).status, 429u);

  // Every route shares the one bucket.
  server.clock.advance(1s);
  const std::string event = server.get("/event?key=" + event_key(TEST_TOKEN) + "&name=x", server.host_header());
  // Fifteen events plus fifteen pings empty the bucket, so the next event is limited.
  for (int i = 0; i < 15; ++i) EXPECT_EQ(connection.exchange(event).status, 200u);
  for (int i = 0; i < 15; ++i) EXPECT_EQ(connection.exchange(ok).status, 200u);
  EXPECT_EQ(connection.exchange(event).status, 429u);
}

// The limiter reads a local variable as its clock. A time earlier than the last one refills
// nothing but becomes the new reference point.
TEST(McpGuard, LimiterIgnoresAClockGoingBackwards) {
  std::int64_t now = 1'000'000'000;
  RequestLimiter limiter([&now] { return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(now)); });
  for (int i = 0; i < 30; ++i) EXPECT_TRUE(limiter.try_take());
  now -= 5'000'000'000;  // five seconds back: nothing refills
  EXPECT_FALSE(limiter.try_take());
  now += 1'000'000'000 / 30 + 1000;  // measured from the backwards instant
  EXPECT_TRUE(limiter.try_take());
}

}  // namespace
}  // namespace vellora::mcp
