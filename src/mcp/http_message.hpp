#pragma once
// The server's view of one HTTP exchange, independent of the HTTP library, so that the guard, the
// routes and the JSON-RPC layer can be used and tested without a socket.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vellora::mcp {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// The first header of that name (names compared without regard to case), or none.
std::optional<std::string_view> find_header(const HeaderList& headers, std::string_view name);

struct HttpRequest {
  std::string method;  // "GET", "POST", ...
  std::string target;  // path with its query, as sent ("/event?key=...")
  HeaderList headers;
  std::string body;
};

struct HttpResponse {
  unsigned status = 200;
  std::string content_type;  // empty: no Content-Type header
  std::string body;
  HeaderList extra_headers;
  // The request passed the whole guard, rate limit included. The server itself decides on the head
  // (screen_request_head) which connections keep their place.
  bool admitted = false;

  static HttpResponse empty(unsigned status) { return HttpResponse{status, {}, {}, {}}; }
};

// The answer to a request that passed the guard.
inline HttpResponse admitted(HttpResponse response) {
  response.admitted = true;
  return response;
}

}  // namespace vellora::mcp
