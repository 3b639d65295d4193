/*
 * Maps a method and path to one of three handlers, and answers unknown routes itself with 404 or
 * 405. find_route is shared by two callers. screen_request_head stops before the body and applies
 * only the credential check. route_request runs the chosen handler once the body has arrived.
 */
#include "mcp/router.hpp"

#include <variant>

#include "mcp/event_route.hpp"
#include "mcp/form_query.hpp"
#include "mcp/jsonrpc.hpp"
#include "mcp/request_guard.hpp"

namespace vellora::mcp {
namespace {

enum class Route { jsonrpc, event_query, event_json };

HttpResponse not_allowed(std::string_view allowed) {
  HttpResponse refusal = plain_refusal(405, "Method Not Allowed");
  refusal.extra_headers.emplace_back("Allow", std::string(allowed));
  return refusal;
}

// The handler for a method and target, or the answer for a route that has none.
std::variant<Route, HttpResponse> find_route(std::string_view method, std::string_view target) {
  // The query is cut off before matching, so "/event?key=x" matches "/event". A target with no '?'
  // gets npos from find and is kept whole.
  const std::string_view path = target.substr(0, target.find('?'));
  if (path == "/mcp") {
    if (method == "POST") return Route::jsonrpc;
    return not_allowed("POST");
  }
  if (path == "/event") {
    if (method == "GET") return Route::event_query;
    if (method == "POST") return Route::event_json;
    return not_allowed("GET, POST");
  }
  return plain_refusal(404, "Not Found");
}

}  // namespace

HttpResponse plain_refusal(unsigned status, std::string_view reason) {
  return HttpResponse{status, "text/plain; charset=utf-8", std::string(reason), {}};
}

HttpResponse route_request(McpServerState& state, const HttpRequest& request) {
  auto found = find_route(request.method, request.target);
  if (auto* answer = std::get_if<HttpResponse>(&found)) return std::move(*answer);
  switch (std::get<Route>(found)) {
    case Route::jsonrpc: return handle_jsonrpc(state, request.headers, request.body);
    case Route::event_query: return handle_event_query(state, request);
    case Route::event_json: return handle_event_json(state, request);
  }
  // Reached only by a Route value outside the three enumerators.
  return plain_refusal(404, "Not Found");
}

std::optional<HttpResponse> screen_request_head(const McpServerState& state, const HttpRequest& head) {
  auto found = find_route(head.method, head.target);
  if (auto* answer = std::get_if<HttpResponse>(&found)) return std::move(*answer);
  std::optional<std::string> key;  // only "/event" takes the event key
  // For "/event" the key comes from the query string and may stand in for the bearer header in
  // check_credentials. "/mcp" never passes one, so a key in its URL is ignored.
  if (std::get<Route>(found) != Route::jsonrpc) {
    const Json query = parse_form_query(query_of(head.target));
    if (auto it = query.find("key"); it != query.end()) key = it->get<std::string>();
  }
  // A refusal at this step is built with HttpResponse::empty for its status, unlike the
  // plain_refusal texts of 404 and 405.
  if (unsigned refusal = check_credentials(state, head.headers, key)) return HttpResponse::empty(refusal);
  return std::nullopt;
}

}  // namespace vellora::mcp
