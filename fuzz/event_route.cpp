// The MCP server's "/event" route: GET with a query, POST with a JSON body, as the router hands them over.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "mcp/event_route.hpp"
#include "mcp/fake_mcp_host.hpp"
#include "mcp/request_guard.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vellora::mcp;
  static const std::string token(64, 'a');
  static const std::string key = event_key(token);
  McpServerState state(token, std::make_shared<testing::FakeMcpHost>(), 47821);
  // Input: the query, a line break, then the body.
  const std::string input(reinterpret_cast<const char*>(data), size);
  const auto split = input.find('\n');
  HttpRequest request;
  request.target = "/event?key=" + key + "&" + input.substr(0, split);
  request.headers = {{"Host", "127.0.0.1:47821"}};
  request.method = "GET";
  handle_event_query(state, request);
  request.method = "POST";
  request.body = split == std::string::npos ? std::string() : input.substr(split + 1);
  handle_event_json(state, request);
  return 0;
}
