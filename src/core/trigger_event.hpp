#pragma once
// The "trigger_event" command's event record: a JSON object with "kind" and the fields of that kind.
#include <cstdint>
#include <nlohmann/json.hpp>

#include "common/expected.hpp"
#include "live/live_event.hpp"

namespace vellora::core {

// Builds the live event (not yet sanitised). Fails with "unknown event" when `event` is not an
// object or its "kind" is not one of chat, follow, subscribe, gift, cheer, raid, superchat,
// gesture, custom (exact, case-sensitive).
Expected<live::LiveEvent> build_trigger_event(const nlohmann::ordered_json& event);

// A non-negative JSON integer capped at 4,294,967,295, anything else 0; then at least 1.
std::uint32_t trigger_amount(const nlohmann::ordered_json& event);

}  // namespace vellora::core
