#pragma once
// Turns the settings document into the running windows: the avatar window's flags and size, the
// tray's click-through mark, the hidden tracker window, and last the live services.
#include <cstdint>

#include "core/core_state.hpp"

namespace vellora::core {

inline constexpr double kAvatarBaseSide = 460;
inline constexpr double kZoomMin = 0.3;
inline constexpr double kZoomMax = 3.0;
inline constexpr double kZoomThreshold = 1e-6;

// The settings as the windows read them, with their fallbacks.
bool setting_always_on_top(const Json& settings);  // boolean, else true
bool setting_click_through(const Json& settings);  // boolean, else true
double setting_zoom(const Json& settings);         // number clamped to 0.3..3, else 1
bool tracking_wanted(const Json& settings);        // /tracking/camera or /tracking/mic exactly true

// The avatar window's side in physical pixels: zoom × 460 × scale, rounded half away from zero,
// at least 1.
std::uint32_t avatar_side(double zoom, double scale_factor);

// Never fails and may be called from any thread. The window work runs on the main thread (this
// thread waits for it with no lock held); the live settings follow with the document as it is then.
void apply_settings(Core& core);

// Moves the avatar window to the bottom-right of its monitor (24 × scale from the right edge,
// 72 × scale from the bottom), never beyond the monitor's left and top edges. Main thread.
void place_avatar_window(shell::Shell& shell);

}  // namespace vellora::core
