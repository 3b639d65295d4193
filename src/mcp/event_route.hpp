#pragma once
// "/event": a stream tool raises a live event with a query string (GET) or a small JSON body (POST),
// authenticated by the event key in the query or the bearer token.
#include <string_view>

#include "live/mcp_host.hpp"
#include "mcp/http_message.hpp"
#include "mcp/json.hpp"
#include "mcp/server_state.hpp"

namespace vellora::mcp {

inline constexpr std::size_t MAX_EVENT_BODY = 65536;

// Validates the parameters and raises the event: 200 {"raised": ...} or 400 {"error": ...}.
HttpResponse parse_live_event(const live::McpHost& host, const Json& params);

// The query text of a request target (after the first "?"; empty when there is none).
std::string_view query_of(std::string_view target);

HttpResponse handle_event_query(McpServerState& state, const HttpRequest& request);
HttpResponse handle_event_json(McpServerState& state, const HttpRequest& request);

}  // namespace vellora::mcp
