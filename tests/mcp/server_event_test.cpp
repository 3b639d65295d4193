// "/event": query and JSON bodies to (status, reply, what the host raised).
#include <gtest/gtest.h>

#include "mcp/form_query.hpp"
#include "mcp/request_guard.hpp"
#include "server_fixture.hpp"

namespace vellora::mcp {
namespace {

using namespace std::chrono_literals;
using testing::FakeMcpHost;
using testing::RawConnection;
using testing::ServerFixture;
using testing::TEST_TOKEN;

// These are the error bodies the server returns when a request has neither a usable kind nor a
// name, and when its kind is outside the list.
const std::string REQUIRED = R"({"error":"\"kind\" or \"name\" is required"})";
const std::string KINDS = R"({"error":"\"kind\" must be one of: chat, follow, subscribe, gift, cheer, raid, custom"})";

// What the host was asked to raise, one line per call.
std::string raised(const FakeMcpHost& host) {
  std::string out;
  for (const auto& fields : host.raised_json()) out += "json " + compact(fields) + "\n";
  for (const auto& custom : host.customs()) out += "custom " + custom.name + "|" + custom.text + "\n";
  if (!out.empty()) out.pop_back();
  return out;
}

// effect holds the text that raised() should produce after the request.
struct EventCase {
  std::string label;
  std::string request;  // query (GET) or body (POST)
  unsigned status;
  std::string reply;
  std::string effect;
};

// Each case starts a fresh server, so the host's records and the limiter's bucket are empty. A GET
// authenticates with the event key as the first query pair, and a POST with the bearer header. An
// empty GET request adds no '&'.
void run_event_cases(bool post, const std::vector<EventCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ServerFixture server;
    RawConnection connection(server.port);
    const std::string key = event_key(TEST_TOKEN);
    const auto response =
        post ? connection.exchange(server.post("/event", c.request, server.host_header() + server.auth_header()))
             : connection.exchange(server.get("/event?key=" + key + (c.request.empty() ? "" : "&" + c.request),
                                              server.host_header()));
    EXPECT_EQ(response.status, c.status);
    EXPECT_EQ(response.body, c.reply);
    // The JSON content type is checked only where a body is expected; cases with an empty reply
    // may send none.
    if (!c.reply.empty()) {
      EXPECT_NE(response.head.find("Content-Type: application/json"), std::string::npos);
    }
    EXPECT_EQ(raised(*server.host), c.effect);
  }
}

TEST(McpEvent, QueryTable) {
  // Fifteen filler pairs, "p1=1&" to "p15=15&", so whatever follows is the 16th pair.
  std::string sixteen_then_key;
  for (int i = 1; i <= 15; ++i) sixteen_then_key += "p" + std::to_string(i) + "=" + std::to_string(i) + "&";
  // In "broken escape kept", "%25" decodes to '%' and the incomplete "%2" stays as written, giving
  // "100%%2". "kind=&name=wave" shows that an empty kind falls back to the name, while
  // "kind=custom" without a name is refused as a kind.
  run_event_cases(false, {
      {"follow", "kind=follow&user=Ann", 200, R"({"raised":"follow"})", R"(json {"kind":"follow","user":"Ann"})"},
      {"amount stays a string for the host", "kind=gift&user=Ann&amount=5", 200, R"({"raised":"gift"})",
       R"(json {"kind":"gift","user":"Ann","amount":"5"})"},
      {"first occurrence wins", "kind=follow&kind=raid", 200, R"({"raised":"follow"})", R"(json {"kind":"follow"})"},
      {"name and text", "name=wave&text=hi", 200, R"({"raised":"wave"})", "custom wave|hi"},
      {"form decoding", "name=big+wave%21&text=%C3%A9t%C3%A9", 200, R"({"raised":"big wave!"})",
       "custom big wave!|\xC3\xA9t\xC3\xA9"},
      {"invalid UTF-8 replaced", "name=a%FFb", 200, "{\"raised\":\"a\xEF\xBF\xBD" "b\"}", "custom a\xEF\xBF\xBD" "b|"},
      {"broken escape kept", "name=100%25%2", 200, R"({"raised":"100%%2"})", "custom 100%%2|"},
      {"empty pieces skipped", "&&name=x&&&text=y&", 200, R"({"raised":"x"})", "custom x|y"},
      {"name of spaces", "name=%20%20", 400, REQUIRED, ""},
      {"name without a value", "name&text=x", 400, REQUIRED, ""},
      {"nothing", "", 400, REQUIRED, ""},
      {"superchat refused", "kind=superchat&user=Ann", 400, KINDS, ""},
      {"kind is case-sensitive", "kind=Chat&text=hi", 400, KINDS, ""},
      {"custom without a name takes the kind path", "kind=custom&text=hi", 400, KINDS, ""},
      {"empty kind with a name", "kind=&name=wave", 200, R"({"raised":"wave"})", "custom wave|"},
      {"long name cut to 40", "name=" + std::string(50, 'n'), 200, R"({"raised":")" + std::string(40, 'n') + R"("})",
       "custom " + std::string(40, 'n') + "|"},
  });

  // Only the first 16 pairs are read: a 17th "key" does not authenticate.
  ServerFixture server;
  const auto status = [&server](const std::string& target) {
    return RawConnection(server.port).exchange(server.get(target, server.host_header())).status;
  };
  const std::string key = event_key(TEST_TOKEN);
  // Here name is the 16th pair and key the 17th, so no key is read: 401.
  EXPECT_EQ(status("/event?" + sixteen_then_key + "name=x&key=" + key), 401u);
  EXPECT_EQ(status("/event?" + sixteen_then_key + "key=" + key + "&name=x"),
            400u);  // the key is the 16th pair; "name" is the 17th and unread
  // Pair names are form-decoded too, so "k%65y" counts as "key".
  EXPECT_EQ(status("/event?k%65y=" + key + "&name=x"), 200u);
}

TEST(McpEvent, JsonTable) {
  // The body is padded with trailing spaces, which JSON allows, to exactly 65536 bytes. One more
  // byte gives the 413 case.
  std::string exact = R"({"name":"pad"})";
  exact.append(65536 - exact.size(), ' ');
  // The outer object is one level, so 63 brackets make 64 levels, which are accepted. 64 brackets
  // make 65 levels, which are refused with an empty reply.
  run_event_cases(true, {
      {"raid", R"({"kind":"raid","user":"Bo","amount":12})", 200, R"({"raised":"raid"})",
       R"(json {"kind":"raid","user":"Bo","amount":12})"},
      {"custom by name", R"({"name":"  wave ","text":"hi"})", 200, R"({"raised":"wave"})", "custom wave|hi"},
      {"kind not a string", R"({"kind":5,"name":"x"})", 200, R"({"raised":"x"})", "custom x|"},
      {"name not a string", R"({"name":5})", 400, REQUIRED, ""},
      {"array", "[1]", 400, REQUIRED, ""},
      {"string", R"("follow")", 400, REQUIRED, ""},
      {"not JSON", "kind=follow", 400, "", ""},
      {"JSON and more", R"({"name":"x"} {})", 400, "", ""},
      {"unknown kind", R"({"kind":"gesture","name":"x"})", 400, KINDS, ""},
      {"exactly 64 KiB", exact, 200, R"({"raised":"pad"})", "custom pad|"},
      {"one byte over", exact + " ", 413, "", ""},
      {"64 levels", R"({"name":"deep","x":)" + std::string(63, '[') + std::string(63, ']') + "}", 200,
       R"({"raised":"deep"})", "custom deep|"},
      {"65 levels", R"({"name":"deep","x":)" + std::string(64, '[') + std::string(64, ']') + "}", 400, "", ""},
      {"30,000 levels", R"({"name":"deep","x":)" + std::string(30000, '[') + std::string(30000, ']') + "}", 400, "", ""},
  });

  ServerFixture server;
  RawConnection connection(server.port);
  const std::string over(65537, ' ');
  // A 65537-byte body with a wrong token gets 401, not 413, because the token is judged on the
  // head before the body's size.
  EXPECT_EQ(connection.exchange(server.post("/event", over, server.host_header() + server.auth_header("x"))).status, 401u);
}

TEST(McpEvent, FormDecoding) {
  // '+' becomes a space, and escapes take hex digits in either case.
  EXPECT_EQ(form_decode("a+b%20c"), "a b c");
  EXPECT_EQ(form_decode("%e2%82%ac"), "\xE2\x82\xAC");
  EXPECT_EQ(form_decode("%E2%82"), "\xEF\xBF\xBD");              // truncated sequence: one replacement
  EXPECT_EQ(form_decode("%ED%A0%80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // surrogate: one per byte
  EXPECT_EQ(form_decode("%C0%AF"), "\xEF\xBF\xBD\xEF\xBF\xBD");  // overlong
  EXPECT_EQ(form_decode("%F0%9F%98%80x"), "\xF0\x9F\x98\x80x");
  // A '%' without two hex digits after it is kept as text.
  EXPECT_EQ(form_decode("%"), "%");
  EXPECT_EQ(form_decode("%4"), "%4");
}

}  // namespace
}  // namespace vellora::mcp
