/*
 * Tests the gamepad logic without any SDL device. Button numbers are named by their position on
 * the pad. GamepadState receives button, trigger and stick readings and passes each record it
 * produces to a callback, which this fixture turns into JSON lines. Button and trigger records go
 * out as they happen. Stick values are held and sent only by flush_axes, once the time reported by
 * axes_due has come. The global INPUT_PAUSED flag is reset in TearDown so a failed pause test
 * cannot leak into later tests.
 */
#include <gtest/gtest.h>

#include <SDL_gamecontroller.h>

#include "common/input_paused.hpp"
#include "input/gamepad_names.hpp"
#include "input/gamepad_state.hpp"

namespace vellora::input {
namespace {

using namespace std::chrono_literals;

// Covers every SDL controller button plus INVALID; a nullptr name means the button must give no
// name at all.
TEST(GamepadNames, SdlButtonsByPosition) {
  const struct {
    int sdl;
    const char* name;  // nullptr: ignored
  } cases[] = {
      {SDL_CONTROLLER_BUTTON_A, "south"},          {SDL_CONTROLLER_BUTTON_B, "east"},
      {SDL_CONTROLLER_BUTTON_X, "west"},           {SDL_CONTROLLER_BUTTON_Y, "north"},
      {SDL_CONTROLLER_BUTTON_BACK, "select"},      {SDL_CONTROLLER_BUTTON_START, "start"},
      {SDL_CONTROLLER_BUTTON_GUIDE, nullptr},      {SDL_CONTROLLER_BUTTON_LEFTSTICK, "l3"},
      {SDL_CONTROLLER_BUTTON_RIGHTSTICK, "r3"},    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, "l1"},
      {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, "r1"}, {SDL_CONTROLLER_BUTTON_DPAD_UP, "dpad_up"},
      {SDL_CONTROLLER_BUTTON_DPAD_DOWN, "dpad_down"}, {SDL_CONTROLLER_BUTTON_DPAD_LEFT, "dpad_left"},
      {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, "dpad_right"}, {SDL_CONTROLLER_BUTTON_MISC1, nullptr},
      {SDL_CONTROLLER_BUTTON_PADDLE1, nullptr},    {SDL_CONTROLLER_BUTTON_TOUCHPAD, nullptr},
      {SDL_CONTROLLER_BUTTON_INVALID, nullptr},
  };
  for (const auto& c : cases) {
    // Each button goes through standard_button_from_sdl and then gamepad_button_name, so both
    // mappings are checked together.
    const auto name = gamepad_button_name(standard_button_from_sdl(c.sdl));
    EXPECT_EQ(name.value_or("<none>"), c.name ? c.name : "<none>") << c.sdl;
  }
  // The table has sixteen named entries, two more than the fourteen SDL buttons named above.
  int named = 0;
  for (const auto& name : GAMEPAD_BUTTON_NAMES) named += name ? 1 : 0;
  EXPECT_EQ(named, 16);
  // Indices past either end of the table give no name instead of reading outside it.
  EXPECT_FALSE(gamepad_button_name(20));
  EXPECT_FALSE(gamepad_button_name(-1));
}

class GamepadStateTest : public ::testing::Test {
 protected:
  void TearDown() override { INPUT_PAUSED = false; }
  std::vector<std::string> sent;
  // t0 is the state's start time; the first stick record can go at t0 + 16 ms, and each later one
  // 16 ms after the one before.
  SteadyTime t0{std::chrono::seconds(50)};
  // Records are turned into JSON at once, so tests compare exact wire strings, including ts.
  GamepadState state{[this](InputEvent record) { sent.push_back(to_json(record)); }, t0};
};

TEST_F(GamepadStateTest, ButtonsGoOutAtOnceAndIgnoredOnesNot) {
  // The arguments are the pad id, the button index, down, and ts; index 1 comes out as south.
  state.on_button(0, 1, true, 1);
  state.on_button(0, 13, true, 2);  // mode
  state.on_button(0, 3, true, 2);   // C
  state.on_button(0, 0, true, 2);   // unknown
  state.on_button(0, 1, false, 3);
  // Only the two south records appear: the presses of indices 13, 3 and 0 sent nothing.
  EXPECT_EQ(sent, (std::vector<std::string>{R"({"t":"gb","name":"south","down":true,"ts":1})",
                                            R"({"t":"gb","name":"south","down":false,"ts":3})"}));
}

// Press at 0.75 of the travel or more, release at 0.65 or less; in between nothing changes.
TEST_F(GamepadStateTest, TriggerHysteresis) {
  // The fraction is value / 32767; for example, 24576 / 32767 = 0.75002, which reaches the press
  // line.
  const std::int16_t just_below_press = 24575;  // 0.74998
  const std::int16_t at_press = 24576;          // 0.75002
  const std::int16_t above_release = 21299;     // 0.65002
  const std::int16_t at_release = 21298;        // 0.64998
  const struct {
    std::int16_t value;
    const char* sent;  // nullptr: nothing
  } steps[] = {
      {just_below_press, nullptr}, {at_press, R"({"t":"gb","name":"l2","down":true,"ts":1})"},
      {32767, nullptr},            {above_release, nullptr},
      {at_press, nullptr},         {at_release, R"({"t":"gb","name":"l2","down":false,"ts":1})"},
      {0, nullptr},                {above_release, nullptr},
      {32767, R"({"t":"gb","name":"l2","down":true,"ts":1})"},
  };
  // sent is cleared before each step, so each expectation covers that single reading only. The
  // steps press, hold through 32767, 21299 and 24576, release at 21298, stay up through 0 and
  // 21299, and press again at 32767.
  for (const auto& step : steps) {
    sent.clear();
    state.on_trigger(0, Trigger::Left, step.value, 1);
    if (step.sent) {
      EXPECT_EQ(sent, std::vector<std::string>{step.sent}) << step.value;
    } else {
      EXPECT_TRUE(sent.empty()) << step.value;
    }
  }
  sent.clear();
  // The right trigger keeps its own state, so pressing it reports r2 regardless of l2.
  state.on_trigger(0, Trigger::Right, 32767, 2);
  EXPECT_EQ(sent, std::vector<std::string>{R"({"t":"gb","name":"r2","down":true,"ts":2})"});
  EXPECT_FALSE(state.axes_due()) << "triggers are not stick axes";
}

// Quick stick movements: at most one event per 16 ms, with the newest values; the last one is flushed.
TEST_F(GamepadStateTest, SticksAreCoalescedAndTheLastPositionIsSent) {
  state.on_stick(Stick::LeftX, 32767);
  state.on_stick(Stick::LeftY, 32767);  // pushed down
  // The first flush is due at t0 + 16 ms and sends both left-stick values together.
  state.flush_axes(t0 + 16ms, 1);
  state.on_stick(Stick::LeftX, -32768);
  // At t0 + 20 ms nothing is due yet, and the -32768 is later overwritten by 16384, so it is never
  // sent.
  state.flush_axes(t0 + 20ms, 2);
  state.on_stick(Stick::LeftX, 16384);
  state.on_stick(Stick::RightY, -32767);  // pushed up
  state.flush_axes(t0 + 31ms, 3);
  // The record sent at t0 + 16 ms moves the next due time to t0 + 32 ms; 16384 / 32767 gives the
  // 0.50001526 below.
  ASSERT_EQ(state.axes_due(), t0 + 32ms);
  state.flush_axes(t0 + 32ms, 4);
  state.flush_axes(t0 + 60ms, 5);  // nothing new
  EXPECT_EQ(sent, (std::vector<std::string>{R"({"t":"ga","lx":1,"ly":1,"rx":0,"ry":0,"ts":1})",
                                            R"({"t":"ga","lx":0.50001526,"ly":1,"rx":0,"ry":-1,"ts":4})"}));
}

// Unplugging centres the sticks and releases what that pad held (triggers included), nothing of another pad.
TEST_F(GamepadStateTest, DisconnectReleasesThatPadsButtonsAndCentresSticks) {
  // Button 16 on pad 7 is the one released as dpad_up below.
  state.on_button(7, 16, true, 1);
  state.on_trigger(7, Trigger::Right, 32767, 1);
  state.on_button(8, 1, true, 1);
  // Button 2 is pressed and released again, so disconnecting pad 7 has nothing of it to release.
  state.on_button(7, 2, true, 1);
  state.on_button(7, 2, false, 1);
  state.on_stick(Stick::RightX, 20000);
  state.flush_axes(t0 + 16ms, 1);
  sent.clear();
  // Only pad 7's r2 and dpad_up are released, in that order. Pad 8's south stays held, and the
  // right stick at 20000 is set back to centre.
  state.on_disconnect(7, 2);
  state.flush_axes(t0 + 32ms, 3);
  EXPECT_EQ(sent, (std::vector<std::string>{R"({"t":"gb","name":"r2","down":false,"ts":2})",
                                            R"({"t":"gb","name":"dpad_up","down":false,"ts":2})",
                                            R"({"t":"ga","lx":0,"ly":0,"rx":0,"ry":0,"ts":3})"}));
  sent.clear();
  // A second disconnect of the same pad finds nothing held and sends nothing.
  state.on_disconnect(7, 4);  // twice: nothing more to release
  EXPECT_TRUE(sent.empty());
}

TEST_F(GamepadStateTest, PauseDropsButKeepsState) {
  INPUT_PAUSED = true;
  state.on_button(0, 1, true, 1);
  state.on_trigger(0, Trigger::Left, 32767, 1);
  state.on_stick(Stick::LeftX, 32767);
  state.flush_axes(t0 + 16ms, 1);
  EXPECT_TRUE(sent.empty());
  // While paused, stick changes are not kept waiting for a later flush.
  EXPECT_FALSE(state.axes_due()) << "dropped, not queued";
  INPUT_PAUSED = false;
  // The left trigger was recorded as pressed while paused; 30000 is above the release line, so no
  // press is sent now.
  state.on_trigger(0, Trigger::Left, 30000, 2);  // still held: no second press
  // The release is sent because the state remembered the press it dropped during the pause.
  state.on_trigger(0, Trigger::Left, 0, 3);
  EXPECT_EQ(sent, (std::vector<std::string>{R"({"t":"gb","name":"l2","down":false,"ts":3})"}));
}

// -32768 and -32767 both give -1, so the negative side is clamped to the same range as the
// positive side.
TEST(AxisUnit, FullRangeMapsToMinusOneToOne) {
  EXPECT_EQ(axis_unit(32767), 1.0f);
  EXPECT_EQ(axis_unit(-32768), -1.0f);
  EXPECT_EQ(axis_unit(-32767), -1.0f);
  EXPECT_EQ(axis_unit(0), 0.0f);
}

}  // namespace
}  // namespace vellora::input
