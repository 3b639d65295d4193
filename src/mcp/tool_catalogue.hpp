#pragma once
// What "tools/list" answers: name, description and input schema of every tool, in a fixed order.
#include <string_view>
#include <vector>

#include "mcp/json.hpp"

namespace vellora::mcp {

// One catalogue entry: {"name", "description", "inputSchema": {"type": "object", "properties",
// "required", "additionalProperties": false}}.
Json tool_schema(std::string_view name, std::string_view description, Json properties,
                 const std::vector<std::string_view>& required);

// The eleven entries, rebuilt on every call.
Json list_tools();

}  // namespace vellora::mcp
