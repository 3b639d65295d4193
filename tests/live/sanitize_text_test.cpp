/*
 * Tests text cleaning on untrusted event fields. sanitize_text turns runs of white space, controls
 * and separators into one space and trims both ends. It also drops zero-width and direction marks,
 * replaces invalid UTF-8, and caps the result in characters rather than bytes. The Unicode trim
 * and lowercase helpers are checked on their own. sanitize_live_event must apply a cap per field,
 * lowercase gesture names only, and pass flags and counts through.
 */
#include <gtest/gtest.h>

#include "live/live_event.hpp"
#include "live/sanitize_text.hpp"

namespace vellora::live {
namespace {

// max is a character count: the multi-byte cases keep whole characters.
struct SanitizeCase {
  const char* name;
  std::string input;
  std::size_t max;
  std::string expected;
};

TEST(SanitizeText, CollapsesDropsAndCaps) {
  const std::string letters300(300, 'x');
  const std::string letters39(39, 'a');
  // A pending space is written only if the character after it fits as well. So 39 letters plus "
  // bc" under a cap of 40 stops at the 39 letters with no trailing space, while 38 letters plus "
  // b" fills exactly 40.
  const SanitizeCase cases[] = {
      {"collapse white space", "  Hello\t\n  world  ", 40, "Hello world"},
      {"empty", "", 40, ""},
      {"only separators", " \t\r\n\x7f", 40, ""},
      {"C1 controls separate", "a\xc2\x85" "b\xc2\x9f" "c", 40, "a b c"},
      {"NBSP and ideographic space", "a\xc2\xa0\xc2\xa0" "b\xe3\x80\x80" "c", 40, "a b c"},
      {"line and paragraph separators", "a\xe2\x80\xa8" "b\xe2\x80\xa9" "c", 40, "a b c"},
      {"zero-width between spaces keeps one space", "a \xe2\x80\x8b b", 40, "a b"},
      {"zero-width inside a word vanishes", "wo\xe2\x80\x8brd", 40, "word"},
      {"direction marks and BOM dropped", "\xe2\x80\x8f" "a\xe2\x80\xae" "b\xe2\x81\xa6" "c\xef\xbb\xbf", 40, "abc"},
      {"mark does not set the flag at the start", "\xe2\x80\x8b  x", 40, "x"},
      {"300 letters cut to 200", letters300, 200, std::string(200, 'x')},
      {"pending space with the next char does not fit", letters39 + " bc", 40, letters39},
      {"exact fit with a space", letters39.substr(0, 38) + " b", 40, letters39.substr(0, 38) + " b"},
      {"multi-byte characters count as one", "\xe1\xba\xa1\xe1\xba\xa1\xe1\xba\xa1\xe1\xba\xa1", 3,
       "\xe1\xba\xa1\xe1\xba\xa1\xe1\xba\xa1"},
      {"astral character counts as one", "\xf0\x9f\x98\x80\xf0\x9f\x98\x80", 1, "\xf0\x9f\x98\x80"},
      {"invalid UTF-8 becomes U+FFFD", "a\xff" "b", 40, "a\xef\xbf\xbd" "b"},
      {"cap of zero", "abc", 0, ""},
  };
  // Each case is named, so a failure reports which rule broke.
  for (const auto& c : cases) EXPECT_EQ(sanitize_text(c.input, c.max), c.expected) << c.name;
}

TEST(SanitizeText, TrimAndLowerFollowUnicode) {
  // Trimming follows the Unicode White_Space property, not just ASCII spaces and tabs.
  EXPECT_EQ(trim_unicode_white_space("\xe3\x80\x80 \t x y \xc2\xa0\xe2\x80\xa8"), "x y");
  EXPECT_EQ(trim_unicode_white_space("   "), "");
  // Zero-width space is not White_Space: it stays.
  EXPECT_EQ(trim_unicode_white_space("\xe2\x80\x8bx"), "\xe2\x80\x8bx");
  // Lowercasing uses full Unicode mapping: one character can become two, and the result can depend
  // on position, as the final sigma case shows.
  EXPECT_EQ(unicode_lower("ABC_def"), "abc_def");
  EXPECT_EQ(unicode_lower("CH\xc3\x80O \xe1\xba\xa0"), "ch\xc3\xa0o \xe1\xba\xa1");   // CHÀO Ạ -> chào ạ
  EXPECT_EQ(unicode_lower("\xe2\x84\xaa"), "k");                                      // Kelvin sign
  EXPECT_EQ(unicode_lower("\xc4\xb0"), "i\xcc\x87");                                  // İ -> i + combining dot
  EXPECT_EQ(unicode_lower("\xce\x9f\xce\x94\xce\x9f\xce\xa3"), "\xce\xbf\xce\xb4\xce\xbf\xcf\x82");  // final sigma
}

TEST(SanitizeLiveEvent, CapsEachFieldAndLowersGestureNames) {
  const std::string long_text(300, 't');
  const std::string long_name(60, 'n');
  // User names are capped at 40 characters and chat text at 200; the role flags pass through
  // unchanged.
  auto chat = sanitize_live_event(LiveEvent::Chat{long_name, long_text, true, false, true});
  ASSERT_TRUE(chat.is<LiveEvent::Chat>());
  EXPECT_EQ(chat.as<LiveEvent::Chat>()->user.size(), 40u);
  EXPECT_EQ(chat.as<LiveEvent::Chat>()->text.size(), 200u);
  EXPECT_TRUE(chat.as<LiveEvent::Chat>()->broadcaster);
  EXPECT_TRUE(chat.as<LiveEvent::Chat>()->subscriber);

  // The amount text is capped at 24 characters; the user and message are trimmed and their inner
  // white space collapsed.
  auto super = sanitize_live_event(LiveEvent::SuperChat{" Ann ", std::string(30, '9'), " hi  there "});
  EXPECT_EQ(super.as<LiveEvent::SuperChat>()->user, "Ann");
  EXPECT_EQ(super.as<LiveEvent::SuperChat>()->amount.size(), 24u);
  EXPECT_EQ(super.as<LiveEvent::SuperChat>()->text, "hi there");

  // Gesture names are trimmed and lowercased so trigger matching sees one form.
  auto gesture = sanitize_live_event(LiveEvent::Gesture{" Thumb_Up "});
  EXPECT_EQ(gesture.as<LiveEvent::Gesture>()->name, "thumb_up");
  auto custom = sanitize_live_event(LiveEvent::Custom{"Big\tName", long_text});
  EXPECT_EQ(custom.as<LiveEvent::Custom>()->name, "Big Name");  // custom names keep their case
  EXPECT_EQ(custom.as<LiveEvent::Custom>()->text.size(), 200u);

  // Numeric counts are copied unchanged.
  auto gift = sanitize_live_event(LiveEvent::Gift{"G", 7});
  EXPECT_EQ(gift.as<LiveEvent::Gift>()->count, 7u);
}

}  // namespace
}  // namespace vellora::live
