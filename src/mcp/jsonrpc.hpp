#pragma once
// The MCP protocol as this server speaks it over POST "/mcp": one JSON-RPC 2.0 message per request,
// answered by one JSON body or an empty acknowledgement. No sessions, batches or event streams.
#include <array>
#include <optional>
#include <string_view>

#include "mcp/http_message.hpp"
#include "mcp/json.hpp"
#include "mcp/server_state.hpp"

namespace vellora::mcp {

inline constexpr std::array<std::string_view, 4> SUPPORTED_PROTOCOL_VERSIONS{"2025-11-25", "2025-06-18",
                                                                            "2025-03-26", "2024-11-05"};

inline constexpr std::string_view SERVER_INSTRUCTIONS =
    "Controls an animated character shown on a live stream. Call get_character first to learn which "
    "expressions, motions, outfits and colours exist. Text passed to `say` is shown to the stream's viewers.";

inline constexpr std::size_t MAX_MCP_BODY = 65536;

// {"jsonrpc": "2.0", "id": id, "error": {"code": code, "message": message}}
Json jsonrpc_error(const Json& id, int code, std::string_view message);

// The "params" member whatever its type, or none.
std::optional<Json> read_params(const Json& request);

// The supported version equal to `requested`, or none.
std::optional<std::string_view> negotiate_protocol_version(std::string_view requested);

// The whole POST "/mcp" handling after the body was read: guard, size, parse, checks, dispatch.
HttpResponse handle_jsonrpc(McpServerState& state, const HeaderList& headers, std::string_view body);

}  // namespace vellora::mcp
