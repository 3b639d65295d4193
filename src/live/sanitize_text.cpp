/*
 * Cleans, trims and lower-cases UTF-8 text for display and rule matching. sanitize_text walks the
 * input once and decodes non-ASCII characters through utf8::next. It drops invisible marks and
 * turns each run of white space or controls into one pending space, written only before a
 * following visible character. trim_unicode_white_space returns a view into its argument, which
 * must outlive the view. unicode_lower maps ASCII text by hand and hands anything else to ICU's
 * case map.
 */
#include "live/sanitize_text.hpp"

#include <algorithm>
#include <memory>

#include <unicode/ucasemap.h>

#include "live/utf8.hpp"

namespace vellora::live {
namespace {

// ASCII controls and space, C1 controls, and Unicode white space.
bool is_separator(char32_t c) {
  return c <= 0x20 || (c >= 0x7F && c <= 0x9F) || is_unicode_white_space(c);
}

bool is_invisible_mark(char32_t c) {
  return (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) ||
         c == 0xFEFF;
}

}  // namespace

bool is_unicode_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string sanitize_text(std::string_view text, std::size_t max_chars) {
  std::string out;
  // A kept character takes at most four UTF-8 bytes.
  out.reserve(std::min(text.size(), max_chars * 4));
  std::size_t written = 0;
  bool pending_space = false;
  // One visible character, after the space a run of separators left pending; false when they do not fit.
  auto put = [&](auto append_character) {
    // A pending space counts toward max_chars, so the space and the next character must both fit.
    // With max_chars 3, "ab cd" gives "ab", because " c" would bring the count to 4.
    if (written + (pending_space ? 2 : 1) > max_chars) return false;
    if (pending_space) {
      out.push_back(' ');
      pending_space = false;
      ++written;
    }
    append_character();
    ++written;
    return true;
  };
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (byte < 0x80) {  // ASCII fast path
      ++pos;
      if (byte <= 0x20 || byte == 0x7F) {
        // Separators before the first visible character set nothing, so leading runs vanish. A
        // trailing run stays pending and is never written.
        if (written > 0) pending_space = true;
        continue;
      }
      if (!put([&] { out.push_back(static_cast<char>(byte)); })) break;
      continue;
    }
    const char32_t c = utf8::next(text, pos);
    if (is_invisible_mark(c)) continue;
    if (is_separator(c)) {
      if (written > 0) pending_space = true;
      continue;
    }
    if (!put([&] { utf8::append(out, c); })) break;
  }
  return out;
}

std::string_view trim_unicode_white_space(std::string_view text) {
  // Trim from the front.
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t pos = start;
    // utf8::next moves pos past one character; start advances only past white space.
    if (!is_unicode_white_space(utf8::next(text, pos))) break;
    start = pos;
  }
  // Trim from the back: walk forward remembering the end of the last non-space character.
  std::size_t end = start;
  std::size_t pos = start;
  while (pos < text.size()) {
    const char32_t c = utf8::next(text, pos);
    // end moves past each non-space character, so trailing white space lies beyond it. Text made
    // only of white space gives an empty view.
    if (!is_unicode_white_space(c)) end = pos;
  }
  return text.substr(start, end - start);
}

std::string unicode_lower(std::string_view text) {
  // All-ASCII text needs only the A–Z mapping, so ICU is skipped.
  if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    std::string out(text);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  }
  UErrorCode error = U_ZERO_ERROR;
  std::unique_ptr<UCaseMap, decltype(&ucasemap_close)> map(ucasemap_open("", U_FOLD_CASE_DEFAULT, &error),
                                                            &ucasemap_close);
  // This and every later ICU failure return the input unchanged instead of reporting an error.
  if (U_FAILURE(error)) return std::string(text);
  // The first buffer has 16 spare bytes, since lower-casing can lengthen UTF-8 text. On overflow
  // ICU reports the needed length and the buffer grows to that plus one for a second try. If that
  // also fails, the input comes back unchanged.
  std::string out(text.size() + 16, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    error = U_ZERO_ERROR;
    const int32_t length = ucasemap_utf8ToLower(map.get(), out.data(), static_cast<int32_t>(out.size()), text.data(),
                                                static_cast<int32_t>(text.size()), &error);
    if (error == U_BUFFER_OVERFLOW_ERROR) {
      out.assign(static_cast<std::size_t>(length) + 1, '\0');
      continue;
    }
    if (U_FAILURE(error)) return std::string(text);
    // Drops the unused tail of the buffer.
    out.resize(static_cast<std::size_t>(length));
    return out;
  }
  return std::string(text);
}

}  // namespace vellora::live
