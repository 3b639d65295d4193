#pragma once
#include <cstddef>

namespace vellora::core {
inline constexpr std::size_t SETTINGS_KEY_MAX_BYTES = 64;
inline constexpr std::size_t SETTINGS_MAX_BYTES = 524288;  // of the pretty text; also the largest file read
}  // namespace vellora::core
