#include "core/settings_store.hpp"

#include <sys/stat.h>
#include <time.h>

#include <cstdio>
#include <ctime>

#include "common/atomic_file.hpp"
#include "core/json_text.hpp"
#include "core/settings_limits.hpp"
#include "core/window_settings.hpp"

namespace vellora::core {
namespace {

// "config.unreadable-20250304T102233.123456789Z.json": the time of the move, in UTC, to the
// nanosecond; a name that is taken all the same is asked for again by move_aside.
std::string unreadable_config_name() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  std::tm utc{};
  ::gmtime_r(&now.tv_sec, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%S", &utc);
  char name[80];
  std::snprintf(name, sizeof name, "config.unreadable-%s.%09ldZ.json", stamp, static_cast<long>(now.tv_nsec));
  return name;
}

// A "config.json" that could not be used at start is the user's, perhaps a hand edit with one
// mistake: it is moved aside, never written over.
Expected<void> keep_unusable_file(Settings& settings) {
  if (settings.unusable_file.empty()) return {};
  auto kept = move_aside(settings.path, unreadable_config_name);
  if (kept) {
    // Owner-only, as "config.json" is written: it may hold a YouTube API key.
    struct stat info {};
    if (::lstat(kept->c_str(), &info) == 0 && S_ISREG(info.st_mode)) ::chmod(kept->c_str(), info.st_mode & 0700);
    std::fprintf(stderr, "vask: %s could not be used (%s); it is kept as %s\n", settings.path.c_str(),
                 settings.unusable_file.c_str(), kept->filename().c_str());
  } else {
    std::error_code error;
    if (std::filesystem::exists(std::filesystem::symlink_status(settings.path, error)) || error)
      return fail(kept.error());
    // gone meanwhile: nothing to keep
  }
  settings.unusable_file.clear();
  return {};
}

}  // namespace

Expected<Json> commit_patch(Settings& settings, const Json& patch) {
  auto merged = merge_patch(settings.values, patch);
  if (!merged) return merged;
  const std::string text = pretty_json(*merged, SETTINGS_MAX_BYTES);
  if (text.size() > SETTINGS_MAX_BYTES) return fail("settings are too large");
  if (auto kept = keep_unusable_file(settings); !kept) return fail("could not save settings: " + kept.error());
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
