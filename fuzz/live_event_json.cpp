// Live events built from JSON: the "trigger_event" command's argument and the MCP host's event from
// a JSON object (both from pages or stream tools).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/bounded_json.hpp"
#include "core/trigger_event.hpp"
#include "live/app_mcp_host.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto parsed = vellora::parse_bounded_json(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!parsed) return 0;
  if (auto event = vellora::core::build_trigger_event(*parsed)) vellora::live::sanitize_live_event(std::move(*event));
  vellora::live::live_event_from_json(*parsed);
  return 0;
}
