#pragma once
// Text cleaning for display and matching: white space and control characters collapse into single
// inner spaces, zero-width and direction marks are dropped, and the result holds at most
// max_chars characters (Unicode scalar values). Input is UTF-8; invalid bytes count as U+FFFD.
#include <cstddef>
#include <string>
#include <string_view>

namespace vellora::live {

std::string sanitize_text(std::string_view text, std::size_t max_chars);

// Unicode White_Space (as the trimming of settings texts uses it).
bool is_unicode_white_space(char32_t c);
// Trims Unicode white space at both ends.
std::string_view trim_unicode_white_space(std::string_view text);
// Full Unicode lower-casing (UTF-8 in, UTF-8 out).
std::string unicode_lower(std::string_view text);

}  // namespace vellora::live
