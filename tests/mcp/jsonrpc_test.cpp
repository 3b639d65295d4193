// POST "/mcp" bodies to (HTTP status, exact response bytes).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "fake_mcp_host.hpp"
#include "mcp/jsonrpc.hpp"

namespace vellora::mcp {
namespace {

using testing::FakeMcpHost;

// The Host header uses the same port that post gives McpServerState, and the bearer token matches
// TOKEN.
const std::string TOKEN(64, 'a');
const HeaderList HEADERS{{"Host", "127.0.0.1:47821"}, {"Authorization", "Bearer " + TOKEN}};

struct Exchange {
  unsigned status;
  std::string body;
};

Exchange post(FakeMcpHost& host, const std::string& body, const HeaderList& headers = HEADERS) {
  // Each post builds a new server state, so nothing carries over between requests; tools/call
  // works without a prior initialize. The no-op deleter lets a shared_ptr point at the caller's
  // stack host without deleting it, so the host must outlive the call.
  McpServerState state(TOKEN, std::shared_ptr<const live::McpHost>(&host, [](auto*) {}), 47821);
  HttpResponse response = handle_jsonrpc(state, headers, body);
  return {response.status, response.body};
}

// The id is pasted in as raw JSON text ("null", "7", or an object), and the member order matters
// because replies are compared byte for byte.
std::string error(const std::string& id, int code, const std::string& message) {
  return R"({"jsonrpc":"2.0","id":)" + id + R"(,"error":{"code":)" + std::to_string(code) + R"(,"message":")" +
         message + R"("}})";
}

// The expected initialize reply. The version is echoed when the client asks for a supported one;
// otherwise it is 2025-11-25.
std::string initialized(const std::string& version) {
  return R"({"jsonrpc":"2.0","id":1,"result":{"protocolVersion":")" + version +
         R"(","capabilities":{"tools":{}},"serverInfo":{"name":"vask","title":"Vellora character","version":"0.7.5"},)"
         R"("instructions":"Controls an animated character shown on a live stream. Call get_character first to learn )"
         R"(which expressions, motions, outfits and colours exist. Text passed to `say` is shown to the stream's viewers."}})";
}

// text_json must already be a JSON string literal. A failing tool gives a normal result with
// isError set to true, not a JSON-RPC error.
std::string tool_result(const std::string& text_json, bool is_error) {
  return R"({"jsonrpc":"2.0","id":1,"result":{"content":[{"type":"text","text":)" + text_json + R"(}],"isError":)" +
         (is_error ? "true" : "false") + "}}";
}

// Three outcomes: 400 for bodies that are not a single JSON object (broken JSON or a batch), 200
// for parsed requests (including JSON-RPC errors), and 202 with an empty body for notifications
// and client responses.
TEST(McpJsonRpc, BodiesToStatusAndBytes) {
  const std::string invalid_null = error("null", -32600, "Invalid request");
  const std::string parse_error = error("null", -32700, "Parse error");
  const std::string batches = error("null", -32600, "Batches are not supported");
  const std::string bad_id = error("null", -32600, "Invalid request id");
  struct Case {
    std::string body;
    unsigned status;
    std::string reply;
  };
  // Some cases are worth noting. The id 2.0 comes back as 2.0, not 2, so the number's text is
  // kept. A null id is an invalid id, not a notification. A body with both method and result whose
  // id is true still fails on the id. A message with no id is acknowledged with 202 even if its
  // version or method is wrong. An unsupported or non-string protocolVersion, or params that are
  // an array, fall back to 2025-11-25.
  const std::vector<Case> cases = {
      // Not one JSON value.
      {"", 400, parse_error},
      {"{} x", 400, parse_error},
      {R"({"jsonrpc":"2.0","id":1,"method":"ping"}{})", 400, parse_error},
      {"{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"", 400, parse_error},
      // Batches and non-objects.
      {"[]", 400, batches},
      {R"([{"jsonrpc":"2.0","id":1,"method":"ping"}])", 400, batches},
      {"5", 200, invalid_null},
      {R"("ping")", 200, invalid_null},
      {"null", 200, invalid_null},
      // Id kinds.
      {R"({"jsonrpc":"2.0","id":null,"method":"ping"})", 200, bad_id},
      {R"({"jsonrpc":"2.0","id":true,"method":"ping"})", 200, bad_id},
      {R"({"jsonrpc":"2.0","id":[1],"method":"ping"})", 200, bad_id},
      {R"({"jsonrpc":"2.0","id":{"a":1},"method":"ping"})", 200, bad_id},
      {R"({"jsonrpc":"2.0","id":"abc","method":"ping"})", 200, R"({"jsonrpc":"2.0","id":"abc","result":{}})"},
      {R"({"jsonrpc":"2.0","id":1.5,"method":"ping"})", 200, R"({"jsonrpc":"2.0","id":1.5,"result":{}})"},
      {R"({"jsonrpc":"2.0","id":2.0,"method":"ping"})", 200, R"({"jsonrpc":"2.0","id":2.0,"result":{}})"},
      {R"({"jsonrpc":"2.0","id":-3,"method":"ping","params":[1]})", 200, R"({"jsonrpc":"2.0","id":-3,"result":{}})"},
      // Wrong versions and malformed requests echo the id as sent.
      {R"({"jsonrpc":"1.0","id":7,"method":"ping"})", 200, error("7", -32600, "Invalid request")},
      {R"({"jsonrpc":2.0,"id":7,"method":"ping"})", 200, error("7", -32600, "Invalid request")},
      {R"({"id":7,"method":"ping"})", 200, error("7", -32600, "Invalid request")},
      {R"({"id":{"a":[1]}})", 200, error(R"({"a":[1]})", -32600, "Invalid request")},
      {R"({"jsonrpc":"2.0","id":1,"method":5})", 200, error("1", -32600, "Invalid request")},
      {R"({"jsonrpc":"2.0","id":1})", 200, error("1", -32600, "Invalid request")},
      {R"({"jsonrpc":"2.0","method":"ping","id":true,"extra":1,"result":1})", 200, bad_id},
      // Notifications and client responses are acknowledged without a body.
      {R"({"jsonrpc":"2.0","method":"notifications/initialized"})", 202, ""},
      {R"({"jsonrpc":"2.0","method":"no/such/method","params":5})", 202, ""},
      {R"({"jsonrpc":"2.0","id":1,"result":{}})", 202, ""},
      {R"({"jsonrpc":"2.0","id":1,"error":{"code":1,"message":"x"}})", 202, ""},
      {R"({"jsonrpc":"1.0","result":1})", 202, ""},
      // Methods.
      {R"({"jsonrpc":"2.0","id":1,"method":"PING"})", 200, error("1", -32601, "Method not found")},
      {R"({"jsonrpc":"2.0","id":1,"method":"resources/list"})", 200, error("1", -32601, "Method not found")},
      {R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-03-26"}})", 200,
       initialized("2025-03-26")},
      {R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2024-11-05","capabilities":{}}})",
       200, initialized("2024-11-05")},
      {R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2099-01-01"}})", 200,
       initialized("2025-11-25")},
      {R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":20250618}})", 200,
       initialized("2025-11-25")},
      {R"({"jsonrpc":"2.0","id":1,"method":"initialize"})", 200, initialized("2025-11-25")},
      {R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":["2025-03-26"]})", 200, initialized("2025-11-25")},
      // tools/call parameters.
      {R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":["say"]})", 200, error("1", -32602, "Missing tool name")},
      {R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":5}})", 200,
       error("1", -32602, "Missing tool name")},
      {R"({"jsonrpc":"2.0","id":1,"method":"tools/call"})", 200, error("1", -32602, "Missing tool name")},
      {R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"say","arguments":null}})", 200,
       error("1", -32602, "Tool arguments must be an object")},
      {R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"nope","arguments":[]}})", 200,
       error("1", -32602, "Tool arguments must be an object")},
      {R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"say"}})", 200,
       tool_result(R"("\"text\" must be a string.")", true)},
      {R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"nope","arguments":{}}})", 200,
       tool_result(R"("Unknown tool \"nope\".")", true)},
      {R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"say","arguments":{"text":"hi"}}})", 200,
       tool_result(R"("{\"said\":\"hi\",\"seconds\":4.0}")", false)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    // Each case gets a new host, so no recorded effects leak between cases.
    FakeMcpHost host;
    Exchange got = post(host, c.body);
    EXPECT_EQ(got.status, c.status);
    EXPECT_EQ(got.body, c.reply);
  }
}

TEST(McpJsonRpc, NotificationRunsNothing) {
  FakeMcpHost host;
  // Without an id, even tools/call is a notification: it returns 202, and the host neither acts
  // nor reads its state.
  auto got = post(host, R"({"jsonrpc":"2.0","method":"tools/call","params":{"name":"say","arguments":{"text":"hi"}}})");
  EXPECT_EQ(got.status, 202u);
  EXPECT_EQ(host.effects(), 0u);
  EXPECT_EQ(host.state_reads(), 0);
}

TEST(McpJsonRpc, BodySizeIsCheckedAfterTheGuard) {
  FakeMcpHost host;
  std::string exact = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
  // Trailing spaces are valid JSON whitespace, so padding the body to exactly 65536 bytes keeps it
  // a valid ping.
  exact.append(65536 - exact.size(), ' ');
  ASSERT_EQ(exact.size(), 65536u);
  EXPECT_EQ(post(host, exact).status, 200u);
  EXPECT_EQ(post(host, exact).body, R"({"jsonrpc":"2.0","id":1,"result":{}})");

  const std::string over = exact + " ";
  // One byte over the limit gives 413 with an empty body.
  Exchange too_big = post(host, over);
  EXPECT_EQ(too_big.status, 413u);
  EXPECT_EQ(too_big.body, "");
  HeaderList wrong_token{{"Host", "127.0.0.1:47821"}, {"Authorization", "Bearer " + std::string(64, 'b')}};
  // The same oversized body with a wrong token gets 401, so authentication comes before the size
  // check.
  EXPECT_EQ(post(host, over, wrong_token).status, 401u);
}

TEST(McpJsonRpc, BodiesNestedTooDeeplyAreRefusedWhole) {
  FakeMcpHost host;
  // For example, nested(3) is "[[[]]]", which is three levels deep.
  const auto nested = [](std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); };
  // 64 levels in all: echoed and looked at like any other value.
  const std::string id = nested(63);
  auto got = post(host, R"({"id":)" + id + "}");
  EXPECT_EQ(got.status, 200u);
  EXPECT_EQ(got.body, error(id, -32600, "Invalid request"));
  // The outer object, params, arguments and 60 arrays make 63 levels. The body parses, and the
  // tool only rejects text that is not a string.
  auto call = post(host, R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"say","arguments":{"text":)" +
                             nested(60) + "}}}");
  EXPECT_EQ(call.body, tool_result(R"("\"text\" must be a string.")", true));

  // Deeper: refused before anything copies it (10,000 levels overflow a worker's stack in a copy), with
  // the same fixed message as any broken JSON.
  const std::string refused = error("null", -32700, "Parse error");
  // The outer object plus 64 arrays makes 65 levels, one past the limit. The 30000-level body must
  // fail the same way with the same 400 parse error.
  for (const std::string& body : {R"({"id":)" + nested(64) + "}",
                                  R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"say","arguments":{"text":)" +
                                      nested(30000) + "}}}"}) {
    auto answer = post(host, body);
    EXPECT_EQ(answer.status, 400u);
    EXPECT_EQ(answer.body, refused);
  }
}

TEST(McpJsonRpc, ToolsListMatchesTheGoldenCatalogue) {
  std::ifstream file("tests/mcp/golden/tools_list_result.json", std::ios::binary);
  ASSERT_TRUE(file) << "run from the source root";
  std::stringstream golden;
  golden << file.rdbuf();
  std::string result = golden.str();
  while (!result.empty() && (result.back() == '\n' || result.back() == '\r')) result.pop_back();

  FakeMcpHost host;
  // The cursor is ignored: the catalogue is returned whole, with the same bytes as a request
  // without params.
  const auto first = post(host, R"({"jsonrpc":"2.0","id":1,"method":"tools/list","params":{"cursor":"x"}})");
  EXPECT_EQ(first.status, 200u);
  EXPECT_EQ(first.body, R"({"jsonrpc":"2.0","id":1,"result":)" + result + "}");
  const auto second = post(host, R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})");
  EXPECT_EQ(second.body, first.body);
}

}  // namespace
}  // namespace vellora::mcp
