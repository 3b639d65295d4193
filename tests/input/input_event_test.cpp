#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "input/input_event.hpp"

namespace vellora::input {
namespace {

TEST(InputEventJson, EveryKindHasItsExactCompactForm) {
  const struct {
    InputEvent event;
    const char* json;
  } cases[] = {
      {KeyEvent{"KeyA", true, 1700000000123}, R"({"t":"k","code":"KeyA","down":true,"ts":1700000000123})"},
      {KeyEvent{"NumpadEnter", false, 5}, R"({"t":"k","code":"NumpadEnter","down":false,"ts":5})"},
      {MouseMotionEvent{0.5, 0.25, -3, 8, 7}, R"({"t":"m","u":0.5,"v":0.25,"dx":-3,"dy":8,"ts":7})"},
      {MouseMotionEvent{1, 0, 2147483647, -2147483648, 0},
       R"({"t":"m","u":1,"v":0,"dx":2147483647,"dy":-2147483648,"ts":0})"},
      {MouseButtonEvent{"middle", true, 9}, R"({"t":"b","button":"middle","down":true,"ts":9})"},
      {GamepadAxesEvent{0.1f, -1.0f, 0.0f, 1.0f, 11}, R"({"t":"ga","lx":0.1,"ly":-1,"rx":0,"ry":1,"ts":11})"},
      {GamepadButtonEvent{"dpad_left", false, 12}, R"({"t":"gb","name":"dpad_left","down":false,"ts":12})"},
      {ResetEvent{18446744073709551615u}, R"({"t":"reset","ts":18446744073709551615})"},
  };
  for (const auto& c : cases) EXPECT_EQ(to_json(c.event), c.json);
}

// u and v read back to the same double, the stick values to the same float, in the shortest form.
TEST(InputEventJson, NumbersAreShortestAndReadBackExactly) {
  const double u = 1919.0 / 1920.0, v = 1.0 / 3.0;
  const float lx = 0.7f, ly = -1.0f / 3.0f, rx = 24576.0f / 32767.0f, ry = 1e-7f;
  const auto motion = nlohmann::json::parse(to_json(MouseMotionEvent{u, v, 1, 1, 1}));
  EXPECT_EQ(motion["u"].get<double>(), u);
  EXPECT_EQ(motion["v"].get<double>(), v);
  const std::string axes_text = to_json(GamepadAxesEvent{lx, ly, rx, ry, 1});
  EXPECT_NE(axes_text.find("\"lx\":0.7,"), std::string::npos) << axes_text;  // not 0.699999988079071
  const auto axes = nlohmann::json::parse(axes_text);
  EXPECT_EQ(static_cast<float>(axes["lx"].get<double>()), lx);
  EXPECT_EQ(static_cast<float>(axes["ly"].get<double>()), ly);
  EXPECT_EQ(static_cast<float>(axes["rx"].get<double>()), rx);
  EXPECT_EQ(static_cast<float>(axes["ry"].get<double>()), ry);
}

TEST(InputEventJson, TimeStampIsUnixMilliseconds) {
  const auto before = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch()).count();
  const auto ts = unix_millis_now();
  const auto after = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch()).count();
  EXPECT_GE(ts, static_cast<std::uint64_t>(before));
  EXPECT_LE(ts, static_cast<std::uint64_t>(after));
}

}  // namespace
}  // namespace vellora::input
