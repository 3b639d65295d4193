#pragma once
// The server's three routes. Unknown paths get 404 and other methods on a known path 405; neither
// runs the guard. Paths are matched exactly, without the query.
#include "mcp/http_message.hpp"
#include "mcp/server_state.hpp"

namespace vellora::mcp {

HttpResponse route_request(McpServerState& state, const HttpRequest& request);

// The framework's own short plain-text refusals.
HttpResponse plain_refusal(unsigned status, std::string_view reason);

}  // namespace vellora::mcp
