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

  static HttpResponse empty(unsigned status) { return HttpResponse{status, {}, {}, {}}; }
};

}  // namespace vellora::mcp
