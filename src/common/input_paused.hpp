#pragma once
// The process-wide input-paused flag: set by the tray's pause item, read by the capture threads.
#include <atomic>

namespace vellora {
inline std::atomic<bool> INPUT_PAUSED{false};
}  // namespace vellora
