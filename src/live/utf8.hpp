#pragma once
// Minimal UTF-8 walking for the live module's text rules.
#include <cstddef>
#include <string>
#include <string_view>

namespace vellora::live::utf8 {

// Decodes the scalar value at text[pos] and advances pos; an invalid or truncated sequence
// yields U+FFFD and advances one byte.
char32_t next(std::string_view text, std::size_t& pos);
void append(std::string& out, char32_t c);

}  // namespace vellora::live::utf8
