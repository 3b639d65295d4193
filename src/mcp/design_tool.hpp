#pragma once
// design_character's argument checks: the design handed to the stage, or the first failing message;
// and the texts of a design that was not saved.
#include "common/expected.hpp"
#include "mcp/json.hpp"

namespace vellora::mcp {

// {"name", the given options in table order, "cheekFluff"?, "shape"?, "colors"}.
Expected<Json> build_design_spec(const Json& arguments);

// Why a design was not saved, as the agent is told (the import's own refusal is passed on as it is).
inline constexpr const char* kDesignPageNotReady = "No character is loaded yet.";
inline constexpr const char* kDesignBusy = "Another character is being designed; try again once it is saved.";
inline constexpr const char* kDesignPageGone = "The character window started again before the design was saved.";
inline constexpr const char* kDesignNoAnswer = "The character window did not save the design in time.";

}  // namespace vellora::mcp
