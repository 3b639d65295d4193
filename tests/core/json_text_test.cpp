/*
 * Checks the settings file's JSON text against Python's json module as an independent reference,
 * in both pretty and compact form. It also checks that doubles keep a decimal point or an exponent
 * as Python prints them, and that the optional byte limit stops writing soon after it is passed.
 */
#include "core/json_text.hpp"

#include <gtest/gtest.h>

#include "python_oracle.hpp"

using vellora::core::compact_json;
using vellora::core::format_double;
using vellora::core::pretty_json;
using vellora::core::testing::python_json;
using Json = nlohmann::ordered_json;

// Ordered documents keep their key order. The reference writes non-ASCII text raw and escapes
// control characters, quotes and backslashes; "/" and U+2028 stay unescaped.
TEST(JsonText, MatchesPythonForTheSettingsFile) {
  const char* documents[] = {
      R"({"character":"vask.miso","zoom":1.0,"alwaysOnTop":true,"clickThrough":false,"n":null})",
      R"({"zoom":0.35,"big":1e16,"edge":1e15,"tiny":0.0001,"tinier":1e-05,"neg":-2.5,"negzero":-0.0,"pi":3.141592653589793})",
      R"({"ints":[0,-1,18446744073709551615,-9223372036854775808],"third":0.1,"e":1.5e-7,"huge":1.7976931348623157e308})",
      R"({"nested":{"a":{},"b":[],"c":[{"d":[1,[2,{}]]}]},"empty":{}})",
      R"({"tiếng Việt":"Bấm xuyên qua nhân vật","emoji":"😀","cjk":"中文"})",
      R"({"esc":"q\" b\\ n\n r\r t\t b\b f\f nul\u0000 us\u001f del\u007f sep\u2028 slash/"})",
      R"({})",
  };
  for (const char* text : documents) {
    const Json value = Json::parse(text);
    EXPECT_EQ(pretty_json(value), python_json(text)) << text;
    EXPECT_EQ(compact_json(value), python_json(text, false)) << text;
  }
}

// Integral doubles keep ".0". Exponents appear at 1e16 and at 1e-05, with at least two digits, and
// -0.0 keeps its sign. Integers print without ".0", and 2.50 drops its trailing zero.
TEST(JsonText, NumbersKeepTheirKind) {
  const std::pair<double, const char*> cases[] = {
      {1.0, "1.0"},        {0.35, "0.35"},     {100.0, "100.0"}, {1e16, "1e+16"},   {1e15, "1000000000000000.0"},
      {0.0001, "0.0001"},  {1e-5, "1e-05"},    {-0.0, "-0.0"},   {1.5e-7, "1.5e-07"}, {1e100, "1e+100"},
      {123.456, "123.456"}, {2.5e20, "2.5e+20"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(format_double(value), text);
  EXPECT_EQ(compact_json(Json::parse("[1, 1.0, -3, 2.50]")), "[1,1.0,-3,2.5]");
}

// The limit is a soft bound. Writing stops after crossing it, overshooting by less than 200 bytes
// pretty (one element line at 120 spaces) and less than 10 compact. A limit equal to the full size
// returns the whole text unchanged.
TEST(JsonText, WritingStopsSoonAfterTheLimit) {
  // 200 kB of arrays 60 levels deep: each element gets a line of its own, 120 spaces in, when pretty.
  std::string elements = "0";
  for (int i = 1; i < 100000; ++i) elements += ",0";
  const Json value = Json::parse(std::string(60, '[') + elements + std::string(60, ']'));
  const std::string whole = pretty_json(value);
  ASSERT_GT(whole.size(), 20u * 524288);
  for (const std::size_t limit : {std::size_t(1000), std::size_t(524288)}) {
    const std::string pretty = pretty_json(value, limit);
    EXPECT_GT(pretty.size(), limit);
    EXPECT_LT(pretty.size(), limit + 200);
  }
  const std::string compact = compact_json(value, 1000);
  EXPECT_GT(compact.size(), 1000u);
  EXPECT_LT(compact.size(), 1010u);
  EXPECT_EQ(pretty_json(value, whole.size()), whole);
}
