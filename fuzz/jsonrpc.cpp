// JSON-RPC bodies of POST "/mcp", past the guard: every method and tool with whatever arguments.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "mcp/fake_mcp_host.hpp"
#include "mcp/jsonrpc.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vellora::mcp;
  static const std::string token(64, 'a');
  static const HeaderList headers{{"Host", "127.0.0.1:47821"}, {"Authorization", "Bearer " + token}};
  McpServerState state(token, std::make_shared<testing::FakeMcpHost>(testing::sample_state()), 47821);
  handle_jsonrpc(state, headers, std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
