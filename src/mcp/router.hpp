#pragma once
// The server's three routes. Unknown paths get 404 and other methods on a known path 405; neither
// runs the guard. Paths are matched exactly, without the query.
#include <optional>

#include "mcp/http_message.hpp"
#include "mcp/server_state.hpp"

namespace vellora::mcp {

HttpResponse route_request(McpServerState& state, const HttpRequest& request);

// What a request gets from its head alone, before its body is read: the 404 or 405 of an unknown
// route, or the guard's 403 or 401 for its origin, host or credentials. None when it may go on: the
// rate limit and everything after it are left to route_request once the body is in.
std::optional<HttpResponse> screen_request_head(const McpServerState& state, const HttpRequest& head);

// The framework's own short plain-text refusals.
HttpResponse plain_refusal(unsigned status, std::string_view reason);

}  // namespace vellora::mcp
