/*
 * Tests the steps that turn a request path into a lookup key. request_name strips the leading
 * slash, query and fragment, then percent-decodes; table_key normalises separators into a
 * slash-led key; to_valid_utf8 swaps malformed byte sequences for replacement characters.
 */
#include "assets/request_path.hpp"

#include <gtest/gtest.h>

namespace {

using namespace vellora::assets;

TEST(RequestPath, RequestNames) {
  // One trailing slash is dropped before decoding, so /settings// keeps one and /%2F/ yields a
  // single slash. The cut happens at whichever of ? or # comes first. Malformed escapes such as %4
  // or %zz stay literal.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"/", "index.html"},
      {"", "index.html"},
      {"/?x=1", "index.html"},
      {"/#top", "index.html"},
      {"/settings", "settings"},
      {"/settings/", "settings"},
      {"/settings//", "settings/"},
      {"//", ""},
      {"/a?b#c", "a"},
      {"/a#b?c", "a"},
      {"/vask%2Emiso%2evask", "vask.miso.vask"},
      {"/100%", "100%"},
      {"/%4", "%4"},
      {"/%zz%41", "%zzA"},
      {"/%2F/", "/"},
      {"/caf%C3%A9", "caf\xC3\xA9"},
      {"/bad%FFbyte", "bad\xEF\xBF\xBD" "byte"},
  };
  for (const auto& [path, name] : cases) EXPECT_EQ(request_name(path), name) << path;
}

TEST(RequestPath, TableKeys) {
  // Empty and dot segments vanish and backslashes become slashes, but '..' survives as a segment.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"index.html", "/index.html"},
      {"a//b/./c", "/a/b/c"},
      {"a\\b", "/a/b"},
      {"../secret", "/../secret"},
      {"a/../b", "/a/../b"},
      {"./", "/"},
      {"", "/"},
      {"/x/", "/x"},
  };
  for (const auto& [name, key] : cases) EXPECT_EQ(table_key(name), key) << name;
}

TEST(RequestPath, InvalidUtf8BecomesReplacementCharacters) {
  const std::string fffd = "\xEF\xBF\xBD";
  // A truncated sequence gives one replacement, while overlong, surrogate and out-of-range
  // sequences give one per byte.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"plain \xE2\x82\xAC \xF0\x9F\x98\x80", "plain \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"\x80", fffd},                                   // lone continuation byte
      {"\xC0\xAF", fffd + fffd},                        // overlong form
      {"\xE2\x82", fffd},                               // truncated sequence, one replacement
      {"\xE2\x82x", fffd + "x"},
      {"\xED\xA0\x80", fffd + fffd + fffd},             // surrogate
      {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},  // above U+10FFFF
      {"\xFF", fffd},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(to_valid_utf8(bytes), text);
}

}  // namespace
