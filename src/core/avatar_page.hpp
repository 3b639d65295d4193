#pragma once
// The avatar page as the core follows it. The state the page reports is the character on screen, so
// while the page is gone (its web process ended) the state says no character is shown, until the
// page reports one again. The page is pinged regularly (AvatarWatch): one that stops answering is
// ended and started again with a stand-in for the character that stopped it, and one whose web
// process ends by itself is loaded again after a growing pause, or at once when the settings change
// meanwhile. The page is told about a stand-in through its address; the settings are never written.
// Main thread only.
#include <string>

#include "core/core_state.hpp"
#include "shell/shell.hpp"

namespace vellora::core {

// At set-up, once the core exists: the page is loading, and the heartbeat starts.
void start_avatar_watch(Core& core, HeartbeatLimits limits);

void on_window_event(Core& core, const std::string& label, shell::WindowEventKind event);
void on_state_reported(Core& core, const Json& state);
// After every change of the settings (and once at set-up).
void on_settings_applied(Core& core);

// The character the avatar page shows for these settings: "character" when it is a valid id, else
// the default, as the page reads it.
std::string chosen_character(const Json& settings);

// The state's error while the avatar page is loaded again after its web process ended by itself.
inline constexpr const char* kAvatarPageCrashed = "The character page crashed and is started again.";

}  // namespace vellora::core
