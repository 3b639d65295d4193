#pragma once
#include "mcp/http_message.hpp"
#include "mcp/json.hpp"

namespace vellora::mcp {

// The value as compact JSON with Content-Type "application/json" and the given status.
inline HttpResponse json_reply(unsigned status, const Json& value) {
  return HttpResponse{status, "application/json", compact(value), {}};
}

}  // namespace vellora::mcp
