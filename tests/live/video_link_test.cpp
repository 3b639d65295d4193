#include <fstream>

#include <gtest/gtest.h>

#include "live/live_hub.hpp"
#include "live/url_parse.hpp"

namespace vellora::live {
namespace {

using Json = nlohmann::ordered_json;

// The table's expected ids come from the same rules written over Node's URL
// (tests/live/oracle/video_id_oracle.mjs, also run as its own test).
TEST(YoutubeVideoId, AgreesWithTheUrlOracleTable) {
  std::ifstream file("tests/live/data/video_id_cases.json");
  ASSERT_TRUE(file.good());
  const Json cases = Json::parse(file);
  ASSERT_GT(cases.size(), 50u);
  for (const Json& c : cases) {
    const auto input = c["input"].get<std::string>();
    const auto got = extract_youtube_video_id(input);
    if (c["id"].is_null())
      EXPECT_FALSE(got.has_value()) << Json(input).dump() << " gave " << got.value_or("");
    else
      EXPECT_EQ(got.value_or("<none>"), c["id"].get<std::string>()) << Json(input).dump();
  }
}

TEST(YoutubeVideoId, FormDecodingOfTheQuery) {
  EXPECT_EQ(form_query_value("a=1&v=x+y%21&v=z", "v"), "x y!");
  EXPECT_EQ(form_query_value("&&v", "v"), "");
  EXPECT_EQ(form_query_value("v%3D=1", "v="), "1");
  EXPECT_EQ(form_query_value("w=1", "v"), std::nullopt);
  EXPECT_EQ(form_query_value("v=%zz", "v"), "%zz");
}

}  // namespace
}  // namespace vellora::live
