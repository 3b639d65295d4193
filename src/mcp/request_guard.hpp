#pragma once
// The checks every request must pass before a handler looks at it: no browser origin, a loopback
// Host, a credential, and the shared rate limit.
#include <optional>
#include <string>
#include <string_view>

#include "mcp/http_message.hpp"
#include "mcp/server_state.hpp"

namespace vellora::mcp {

// The key a stream tool may put in an "/event" URL instead of the bearer token: the lower-case hex
// SHA-256 of a fixed 15-byte prefix followed by the token.
std::string event_key(std::string_view token);

// Byte equality whose time depends only on the lengths.
bool constant_time_equal(std::string_view a, std::string_view b);

// The guard's first three steps, which the head alone decides: 0 when the origin, the host and the
// credentials pass, else 403 or 401. Takes nothing from the rate limit.
unsigned check_credentials(const McpServerState& state, const HeaderList& headers, std::optional<std::string_view> key);

// 0 to let the request through, else the status to refuse it with (403, 401 or 429). `key` is the
// "/event" query's "key" when it has one. Refusals at the first three steps take nothing from the
// rate limit.
unsigned guard_request(McpServerState& state, const HeaderList& headers, std::optional<std::string_view> key);

}  // namespace vellora::mcp
