// Outside JSON is refused past the nesting limit, early and without building the deep value.
#include "common/bounded_json.hpp"

#include <gtest/gtest.h>


using vellora::JsonRefusal;
using vellora::MAX_JSON_DEPTH;
using vellora::parse_bounded_json;

namespace {

std::string arrays(std::size_t levels, const std::string& inside = "") {
  return std::string(levels, '[') + inside + std::string(levels, ']');
}

std::string objects(std::size_t levels) {
  std::string text;
  for (std::size_t i = 0; i < levels; ++i) text += R"({"k":)";
  return text + "1" + std::string(levels, '}');
}

}  // namespace

TEST(BoundedJson, DepthLimitAndSyntax) {
  ASSERT_EQ(MAX_JSON_DEPTH, 64);
  struct Case {
    std::string text;
    std::optional<JsonRefusal> refusal;
  };
  const Case cases[] = {
      {arrays(64), std::nullopt},
      {objects(64), std::nullopt},
      {arrays(32, objects(32)), std::nullopt},
      {"[" + arrays(63) + "," + arrays(63) + "]", std::nullopt},  // siblings each reach the limit
      {arrays(65), JsonRefusal::too_deep},
      {objects(65), JsonRefusal::too_deep},
      {arrays(32, objects(33)), JsonRefusal::too_deep},
      {std::string(1000000, '['), JsonRefusal::too_deep},  // never closed: refused at level 65, not at the end
      {"[\"" + std::string(1000, '[') + "\"]", std::nullopt},  // brackets inside a string do not nest
      {"", JsonRefusal::syntax},
      {"{} {}", JsonRefusal::syntax},
      {arrays(64) + "x", JsonRefusal::syntax},
      {" 42 ", std::nullopt},
  };
  for (const auto& [text, refusal] : cases) {
    auto parsed = parse_bounded_json(text);
    if (refusal) {
      ASSERT_FALSE(parsed) << text.substr(0, 80);
      EXPECT_EQ(parsed.error(), *refusal) << text.substr(0, 80);
    } else {
      EXPECT_TRUE(parsed) << text.substr(0, 80);
    }
  }
  EXPECT_EQ(parse_bounded_json(R"({"b":[1,{"c":null}],"a":2.5})")->dump(), R"({"b":[1,{"c":null}],"a":2.5})");
  EXPECT_TRUE(vellora::parse_bounded_json_or_discarded<nlohmann::json>(arrays(65)).is_discarded());
}
