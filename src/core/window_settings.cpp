/*
 * Applies the settings document to the running program. apply_settings runs the window work on the
 * main thread through run_on_main, then hands a copy of the settings to the live services. The
 * window work sets the avatar's flags and resizes it around its bottom-right corner. It then
 * updates the tray mark and its mirror, creates or closes the tracker window so it matches the
 * tracking flags, and calls on_settings_applied last. place_avatar_window is separate: it only
 * positions the avatar on its monitor.
 */
#include "core/window_settings.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "app/app_config.hpp"
#include "core/avatar_page.hpp"
#include "core/json_text.hpp"
#include "shell/main_thread.hpp"

namespace vellora::core {
namespace {

// Only a JSON boolean counts: 1 or "true" give the fallback.
bool boolean_or(const Json& settings, const char* key, bool fallback) {
  auto found = settings.find(key);
  return found != settings.end() && found->is_boolean() ? found->get<bool>() : fallback;
}

// contains is checked before at, so a missing path or a non-object "tracking" gives false instead
// of throwing. Only a literal true counts, not 1.
bool pointer_is_true(const Json& settings, const std::string& name) {
  const Json::json_pointer pointer("/tracking/" + name);
  return settings.contains(pointer) && settings.at(pointer) == Json(true);
}

// Truncates toward zero into a 32-bit signed integer; saturates, and NaN gives 0.
std::int64_t truncate_i32(double value) {
  // Example: 24 × 1.25 = 30.0 gives 30; 24 × 1.7 = 40.8 gives 40.
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return 2147483647;
  if (value <= -2147483648.0) return -2147483648LL;
  return static_cast<std::int64_t>(std::trunc(value));
}

std::int32_t saturate_i32(std::int64_t value) {
  if (value > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (value < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

// applied_zoom holds the last zoom applied, with NaN meaning none yet. The whole step runs under
// its lock.
void resize_avatar(Core& core, double zoom) {
  core.applied_zoom.with([&](double& applied) {
    // A change smaller than kZoomThreshold is treated as no change, so float noise in the setting
    // does not resize the window.
    if (!std::isnan(applied) && std::abs(applied - zoom) <= kZoomThreshold) return;
    const bool first = std::isnan(applied);
    applied = zoom;  // counts as applied even when the window cannot be measured
    auto scale = core.shell.scale_factor("avatar");
    if (!scale) return;
    auto size = core.shell.outer_size("avatar");
    if (!size) return;
    auto position = core.shell.outer_position("avatar");
    if (!position) return;
    const std::uint32_t side = avatar_side(zoom, *scale);
    core.shell.set_size("avatar", {side, side});
    // The first sizing keeps the window's current position.
    if (first) return;
    // Later resizes keep the bottom-right corner fixed. Example: x 1000 and width 460 resized to
    // side 920 give x = 1000 + 460 − 920 = 540.
    const std::int64_t x = std::int64_t(position->x) + std::int64_t(size->width) - std::int64_t(side);
    const std::int64_t y = std::int64_t(position->y) + std::int64_t(size->height) - std::int64_t(side);
    core.shell.set_position("avatar", {saturate_i32(x), saturate_i32(y)});
  });
}

void close_tracker(shell::Shell& shell) {
  shell.destroy("tracker");
  for (const char* source : {"face", "voice", "hands"}) {
    Json frame = {{"source", source}, {"active", false}, {"params", Json::object()}};
    shell.emit_to("avatar", "vask://tracking", compact_json(frame));
  }
}

// Main thread only: window operations are direct calls here, so no lock below waits on anything.
void apply_window_settings(Core& core) {
  bool always_on_top = true, click_through = true;
  core.settings.with([&](Settings& settings) {
    always_on_top = setting_always_on_top(settings.values);
    click_through = setting_click_through(settings.values);
  });
  // When there is no avatar window, resize_avatar is skipped, so the zoom is not marked as applied
  // and is tried again on the next apply.
  const double zoom = core.settings.with([](Settings& settings) { return setting_zoom(settings.values); });

  if (core.shell.has_window("avatar")) {
    core.shell.set_always_on_top("avatar", always_on_top);
    core.shell.set_ignore_cursor_events("avatar", click_through);
    resize_avatar(core, zoom);
  }

  core.click_through_item.with([&](std::optional<CheckItem>& item) {
    if (!item) return;
    // This also resets a mark whose click failed to save to the value in the settings.
    item->checked = click_through;
    core.shell.set_tray_item_checked(item->id, click_through);
  });

  const bool wanted = core.settings.with([](Settings& settings) { return tracking_wanted(settings.values); });
  const bool exists = core.shell.has_window("tracker");
  // The tracker is touched only when its existence and the settings disagree, so repeated applies
  // neither recreate nor close it needlessly.
  if (exists && !wanted) {
    close_tracker(core.shell);
  } else if (!exists && wanted) {
    if (auto built = core.shell.create_window(app::tracker_window_definition()); !built) {
      // A failed creation is only logged. The window still does not exist, so the next apply tries
      // again.
      std::fprintf(stderr, "vask: could not start tracking: %s\n", built.error().c_str());
    }
  }
  on_settings_applied(core);
}

}  // namespace

bool setting_always_on_top(const Json& settings) { return boolean_or(settings, "alwaysOnTop", true); }
bool setting_click_through(const Json& settings) { return boolean_or(settings, "clickThrough", true); }

// Examples: {"zoom": 5} gives 3; {"zoom": 0.1} gives 0.3; {"zoom": "2"} gives 1.
double setting_zoom(const Json& settings) {
  double zoom = 1;
  auto found = settings.find("zoom");
  if (found != settings.end() && found->is_number()) zoom = found->get<double>();
  if (!std::isfinite(zoom)) zoom = 1;
  return std::clamp(zoom, kZoomMin, kZoomMax);
}

bool tracking_wanted(const Json& settings) {
  return pointer_is_true(settings, "camera") || pointer_is_true(settings, "mic");
}

std::uint32_t avatar_side(double zoom, double scale_factor) {
  // Example: zoom 1.5 at scale 2 gives round(1380) = 1380; zoom 0.3 at scale 1 gives 138.
  const double side = std::round(zoom * kAvatarBaseSide * scale_factor);
  // !(side >= 1) is also true for NaN, which a plain side < 1 would miss.
  if (!(side >= 1)) return 1;  // also NaN
  if (side >= 4294967295.0) return 4294967295u;
  return static_cast<std::uint32_t>(side);
}

void apply_settings(Core& core) {
  // The settings copy below is taken only after the window work, which holds no lock while this
  // thread waits.
  shell::run_on_main(core.shell, [&core] { apply_window_settings(core); });

  // Copy and hand over as one step, so a later call never loses to an earlier one's older copy.
  std::lock_guard lock(core.publishing.live_mutex);
  // The copy and the handover under live_mutex form one step, so the live services always receive
  // the latest document last.
  const Json copy = core.settings.with([](Settings& settings) { return settings.values; });
  core.neighbours->apply_live_settings(core.live, copy);
}

void place_avatar_window(shell::Shell& shell) {
  if (!shell.has_window("avatar")) return;
  auto monitor = shell.current_monitor("avatar");
  if (!monitor) return;
  auto size = shell.outer_size("avatar");
  if (!size) return;
  const double scale = monitor->scale_factor;
  // Example: a 1920×1080 monitor at (0, 0) with scale 1 and a 460×460 window give x = 1920 − 484 =
  // 1436 and y = 1080 − 532 = 548.
  std::int64_t x = std::int64_t(monitor->position.x) + monitor->size.width -
                   (std::int64_t(size->width) + truncate_i32(24 * scale));
  std::int64_t y = std::int64_t(monitor->position.y) + monitor->size.height -
                   (std::int64_t(size->height) + truncate_i32(72 * scale));
  // A window larger than the monitor would go past the left or top edge; it is pinned to that edge
  // instead.
  if (x < monitor->position.x) x = monitor->position.x;
  if (y < monitor->position.y) y = monitor->position.y;
  shell.set_position("avatar", {saturate_i32(x), saturate_i32(y)});
}

}  // namespace vellora::core
