#include "mcp/router.hpp"

#include "mcp/event_route.hpp"
#include "mcp/jsonrpc.hpp"

namespace vellora::mcp {

HttpResponse plain_refusal(unsigned status, std::string_view reason) {
  return HttpResponse{status, "text/plain; charset=utf-8", std::string(reason), {}};
}

HttpResponse route_request(McpServerState& state, const HttpRequest& request) {
  const std::string_view target = request.target;
  const std::string_view path = target.substr(0, target.find('?'));
  if (path == "/mcp") {
    if (request.method == "POST") return handle_jsonrpc(state, request.headers, request.body);
    HttpResponse refusal = plain_refusal(405, "Method Not Allowed");
    refusal.extra_headers.emplace_back("Allow", "POST");
    return refusal;
  }
  if (path == "/event") {
    if (request.method == "GET") return handle_event_query(state, request);
    if (request.method == "POST") return handle_event_json(state, request);
    HttpResponse refusal = plain_refusal(405, "Method Not Allowed");
    refusal.extra_headers.emplace_back("Allow", "GET, POST");
    return refusal;
  }
  return plain_refusal(404, "Not Found");
}

}  // namespace vellora::mcp
