#pragma once
// The eleven tools an agent can call. Each reads the reported character state once, checks its
// arguments against it, does at most one host operation and answers at once.
#include <string_view>

#include "common/expected.hpp"
#include "live/mcp_host.hpp"
#include "mcp/json.hpp"

namespace vellora::mcp {

// A success value (written as compact JSON into the result text) or an error text (sent as is,
// with "isError" true).
using ToolOutcome = Expected<Json>;

// `arguments` is always an object (the dispatcher checks it).
ToolOutcome call_tool(const live::McpHost& host, std::string_view name, const Json& arguments);

}  // namespace vellora::mcp
