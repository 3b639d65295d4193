#pragma once
// design_character's argument checks: the design handed to the stage, or the first failing message.
#include "common/expected.hpp"
#include "mcp/json.hpp"

namespace vellora::mcp {

// {"name", the given options in table order, "cheekFluff"?, "shape"?, "colors"}.
Expected<Json> build_design_spec(const Json& arguments);

}  // namespace vellora::mcp
