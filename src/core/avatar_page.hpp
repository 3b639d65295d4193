#pragma once
// The avatar page as the core follows it. The state the page reports is the character on screen, so
// while the page is gone (its web process ended) the state says no character is shown, until the
// page reports one again. A chosen character that does not show in time gives way (StageWatch): the
// settings choose the one shown before it and the page starts again, told which one stalled, so that
// its report says why. Main thread only.
#include <string>

#include "core/core_state.hpp"
#include "shell/shell.hpp"

namespace vellora::core {

void on_window_event(Core& core, const std::string& label, shell::WindowEventKind event);
void on_state_reported(Core& core, const Json& state);
// After every change of the settings (and once at set-up).
void on_settings_applied(Core& core);

// The character the avatar page shows for these settings: "character" when it is a valid id, else
// the default, as the page reads it.
std::string chosen_character(const Json& settings);

}  // namespace vellora::core
