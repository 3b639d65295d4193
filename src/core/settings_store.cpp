#include "core/settings_store.hpp"

#include "common/atomic_file.hpp"
#include "core/json_text.hpp"
#include "core/settings_limits.hpp"
#include "core/window_settings.hpp"

namespace vellora::core {

Expected<Json> commit_patch(Settings& settings, const Json& patch) {
  auto merged = merge_patch(settings.values, patch);
  if (!merged) return merged;
  const std::string text = pretty_json(*merged, SETTINGS_MAX_BYTES);
  if (text.size() > SETTINGS_MAX_BYTES) return fail("settings are too large");
  if (auto written = write_file_atomic(settings.path, text, 0600); !written) {
    return fail("could not save settings: " + written.error());
  }
  settings.values = std::move(*merged);
  return settings.values;
}

Expected<Json> patch_settings(Core& core, const Json& patch) {
  std::uint64_t generation = 0;
  auto committed = core.settings.with([&](Settings& settings) -> Expected<Json> {
    auto result = commit_patch(settings, patch);
    if (result) generation = ++core.publishing.saved;
    return result;
  });
  if (!committed) return committed;

  apply_settings(core);

  // Patches that overlap may reach this point out of order; an older document must never follow a
  // newer one to the pages, so an event that has been overtaken is dropped (the newer one holds
  // this patch too). emit_all only posts, so holding this lock here never waits on the main loop.
  {
    std::lock_guard lock(core.publishing.event_mutex);
    if (generation > core.publishing.emitted) {
      core.publishing.emitted = generation;
      core.shell.emit_all("vask://config", compact_json(*committed));
    }
  }
  return committed;
}

}  // namespace vellora::core
