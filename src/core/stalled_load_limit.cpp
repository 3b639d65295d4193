/*
 * Gives StageWatch its stall limit; only a test-hooks build with a non-empty VELLORA_TEST_PAGES,
 * and VELLORA_TEST_WATCH_STAGE not exactly "1", gets none.
 */
#include "core/stalled_load_limit.hpp"

#include <cstdlib>
#include <string_view>

#include "core/stage_watch.hpp"

namespace vellora::core {

std::optional<std::chrono::milliseconds> program_stalled_load_limit() {
#ifdef VELLORA_TEST_HOOKS
  const char* pages = std::getenv("VELLORA_TEST_PAGES");
  const char* watch = std::getenv("VELLORA_TEST_WATCH_STAGE");
  if (pages && *pages && !(watch && std::string_view(watch) == "1")) return std::nullopt;
#endif
  return kStalledLoadLimit;
}

}  // namespace vellora::core
