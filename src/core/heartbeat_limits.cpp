/*
 * Builds the heartbeat limits: the defaults of HeartbeatLimits, overridden in test builds only by
 * positive whole-millisecond values read from the environment.
 */
#include "core/heartbeat_limits.hpp"

#include <cstdlib>
#include <string_view>

namespace vellora::core {

#ifdef VELLORA_TEST_HOOKS
namespace {
void milliseconds_from(const char* name, std::chrono::milliseconds& value) {
  const char* text = std::getenv(name);
  if (!text || !*text) return;
  char* end = nullptr;
  const long long parsed = std::strtoll(text, &end, 10);
  // Trailing characters, zero or a negative value leave the default: "250" gives 250 ms, while
  // "250ms" changes nothing.
  if (*end == '\0' && parsed > 0) value = std::chrono::milliseconds(parsed);
}
}  // namespace
#endif

HeartbeatLimits program_heartbeat_limits() {
  HeartbeatLimits limits;
#ifdef VELLORA_TEST_HOOKS
  milliseconds_from("VELLORA_TEST_HANG_LIMIT_MS", limits.hang);
  milliseconds_from("VELLORA_TEST_PING_INTERVAL_MS", limits.interval);
  const char* log = std::getenv("VELLORA_TEST_PING_LOG");
  limits.log_answers = log && std::string_view(log) == "1";
#endif
  return limits;
}

}  // namespace vellora::core
