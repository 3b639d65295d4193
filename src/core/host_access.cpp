/*
 * Copies the reported state under its lock, and selects a character through the ordinary settings
 * patch.
 */
#include "core/host_access.hpp"

#include "core/settings_store.hpp"

namespace vellora::core {

Json read_reported_state(Core& core) { return core.reported_state.copy(); }

Expected<Json> select_character(Core& core, const std::string& id) {
  return patch_settings(core, Json{{"character", id}});
}

}  // namespace vellora::core
