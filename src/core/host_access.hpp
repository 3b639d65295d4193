#pragma once
// What the MCP host bridge reads and writes of the core state.
#include <string>

#include "common/expected.hpp"
#include "core/core_state.hpp"

namespace vellora::core {

// The character state last reported by the avatar window; null before the first report.
Json read_reported_state(Core& core);

// Switches the character setting: the patch {"character": id} through patch_settings.
Expected<Json> select_character(Core& core, const std::string& id);

}  // namespace vellora::core
