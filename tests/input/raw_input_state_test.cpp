#include <gtest/gtest.h>

#include "common/input_paused.hpp"
#include "input/raw_input_state.hpp"

namespace vellora::input {
namespace {

using namespace std::chrono_literals;

const ScanKey kA{0x1E, false};

class RawInputStateTest : public ::testing::Test {
 protected:
  void TearDown() override { INPUT_PAUSED = false; }

  std::vector<std::string> sent;
  std::optional<CursorPosition> cursor = CursorPosition{0.25, 0.75, 320, 540};  // on a 1280 x 720 screen
  bool grabbed = false;  // another program holds the keyboard
  int grab_checks = 0;
  SteadyTime t0{std::chrono::seconds(1000)};
  RawInputState state{[this](InputEvent record) { sent.push_back(to_json(record)); }, [this] { return cursor; }, t0,
                      [this] {
                        ++grab_checks;
                        return grabbed;
                      }};
};

TEST_F(RawInputStateTest, HeldKeySendsOnePressAndOneRelease) {
  state.on_key(kA, true, 1);
  for (int repeat = 0; repeat < 30; ++repeat) state.on_key(kA, true, 2);  // auto-repeat
  state.on_key(kA, false, 3);
  EXPECT_EQ(sent, (std::vector<std::string>{R"({"t":"k","code":"KeyA","down":true,"ts":1})",
                                            R"({"t":"k","code":"KeyA","down":false,"ts":3})"}));
}

TEST_F(RawInputStateTest, ReleaseWithoutSeenPressIsSentAndUnnamedKeysAreSilent) {
  state.on_key({0x45, true}, false, 4);   // NumLock up, never seen down
  state.on_key({0x56, false}, true, 5);   // international key
  state.on_key({0x56, false}, false, 6);
  state.on_key({0x00, false}, true, 7);   // overrun / invalid codes
  state.on_key({0xFF, false}, true, 7);
  EXPECT_EQ(sent, (std::vector<std::string>{R"({"t":"k","code":"NumLock","down":false,"ts":4})"}));
}

TEST_F(RawInputStateTest, PauseDropsEventsButKeepsTrackOfHeldKeys) {
  INPUT_PAUSED = true;
  state.on_key(kA, true, 1);
  state.on_button(MouseButton::Left, true, 1);
  state.on_motion(5, 5, t0 + 20ms, 1);
  EXPECT_TRUE(sent.empty());
  EXPECT_FALSE(state.motion_due()) << "motion is consumed while paused, not queued";
  INPUT_PAUSED = false;
  state.on_key(kA, true, 2);  // still held: a repeat, not a new press
  state.on_key(kA, false, 3);
  EXPECT_EQ(sent, (std::vector<std::string>{R"({"t":"k","code":"KeyA","down":false,"ts":3})"}));
}

// While another program holds the keyboard, a press and its release name no key; keys pressed before
// keep their names, and so do keys pressed after the grab.
TEST_F(RawInputStateTest, KeysTypedIntoAGrabAreWithheld) {
  const ScanKey kS{0x1F, false};
  state.on_key(kA, true, 1);
  grabbed = true;
  state.on_key(kS, true, 2);
  state.on_key(kS, true, 3);  // auto-repeat
  state.on_key(kA, true, 4);  // auto-repeat of the key held from before
  state.on_key(kA, false, 5);
  state.on_key({0x45, true}, false, 6);  // a release whose press was never seen
  state.on_key({0x56, false}, true, 7);  // unnamed: sent in no case, so not asked about
  grabbed = false;
  state.on_key(kS, false, 8);  // pressed during the grab: still withheld
  state.on_key(kS, true, 9);
  EXPECT_EQ(sent, (std::vector<std::string>{R"({"t":"k","code":"KeyA","down":true,"ts":1})",
                                            R"({"t":"k","code":"","down":true,"ts":2})",
                                            R"({"t":"k","code":"KeyA","down":false,"ts":5})",
                                            R"({"t":"k","code":"","down":false,"ts":8})",
                                            R"({"t":"k","code":"KeyS","down":true,"ts":9})"}));
  EXPECT_EQ(grab_checks, 4) << "asked once per new press and per release never seen pressed";
}

TEST_F(RawInputStateTest, MouseButtons) {
  state.on_button(MouseButton::Left, true, 1);
  state.on_button(MouseButton::Right, true, 2);
  state.on_button(MouseButton::Middle, false, 3);
  EXPECT_EQ(sent, (std::vector<std::string>{R"({"t":"b","button":"left","down":true,"ts":1})",
                                            R"({"t":"b","button":"right","down":true,"ts":2})",
                                            R"({"t":"b","button":"middle","down":false,"ts":3})"}));
}

// A 1000 Hz mouse moving one count per record: one event per 8 ms carrying about 8 counts.
TEST_F(RawInputStateTest, MotionIsCoalescedToOneEventPerEightMilliseconds) {
  for (int ms = 1; ms <= 1000; ++ms) state.on_motion(1, -2, t0 + std::chrono::milliseconds(ms), ms);
  EXPECT_EQ(sent.size(), 125u);
  EXPECT_EQ(sent.front(), R"({"t":"m","u":0.25,"v":0.75,"dx":8,"dy":-16,"ts":8})");
  EXPECT_EQ(sent.back(), R"({"t":"m","u":0.25,"v":0.75,"dx":8,"dy":-16,"ts":1000})");
}

// When the mouse stops inside the interval the rest is flushed once it is due, with the final position.
TEST_F(RawInputStateTest, PendingMotionIsFlushedWhenDue) {
  state.on_motion(3, 4, t0 + 8ms, 1);  // due: sent at once
  state.on_motion(2, 0, t0 + 10ms, 2);
  state.on_motion(1, 1, t0 + 12ms, 3);
  ASSERT_EQ(sent.size(), 1u);
  ASSERT_TRUE(state.motion_due());
  EXPECT_EQ(*state.motion_due(), t0 + 16ms);
  state.flush_motion(t0 + 15ms, 4);  // not yet
  EXPECT_EQ(sent.size(), 1u);
  cursor = CursorPosition{1, 0};
  state.flush_motion(t0 + 16ms, 5);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1], R"({"t":"m","u":1,"v":0,"dx":3,"dy":1,"ts":5})");
  EXPECT_FALSE(state.motion_due());
  state.flush_motion(t0 + 100ms, 6);
  EXPECT_EQ(sent.size(), 2u);
}

TEST_F(RawInputStateTest, MotionEdgeCases) {
  state.on_motion(0, 0, t0 + 20ms, 1);  // nothing moved
  EXPECT_TRUE(sent.empty());
  EXPECT_FALSE(state.motion_due());
  cursor.reset();  // the cursor cannot be read
  state.on_motion(std::numeric_limits<std::int32_t>::max(), 0, t0 + 1ms, 2);
  state.on_motion(5, -1, t0 + 2ms, 3);  // saturates rather than wrapping
  state.on_motion(0, 0, t0 + 30ms, 4);
  EXPECT_EQ(sent, (std::vector<std::string>{R"({"t":"m","u":0.5,"v":0.5,"dx":2147483647,"dy":-1,"ts":4})"}));
}

// A pointer moved with no raw motion (warped) is found by reading its place: paced like raw motion,
// and a place raw motion already sent, or a reading older than that, sends nothing again.
TEST_F(RawInputStateTest, PointerMovesWithoutRawMotion) {
  EXPECT_FALSE(state.on_pointer_seen({0.25, 0.75})) << "where it was at the start";
  cursor = CursorPosition{0.5, 0.5};
  EXPECT_TRUE(state.on_pointer_seen(*cursor));
  state.flush_motion(t0 + 4ms, 1);
  cursor = CursorPosition{0.6, 0.5};  // moved again inside the interval
  EXPECT_TRUE(state.on_pointer_seen(*cursor));
  state.flush_motion(t0 + 8ms, 2);
  EXPECT_EQ(sent, (std::vector<std::string>{R"({"t":"m","u":0.6,"v":0.5,"dx":0,"dy":0,"ts":2})"}));

  cursor = CursorPosition{0.7, 0.5};
  state.on_motion(40, 0, t0 + 20ms, 3);  // a mouse that moved the pointer
  EXPECT_FALSE(state.on_pointer_seen(*cursor));
  EXPECT_TRUE(state.on_pointer_seen({0.65, 0.5})) << "a reading taken before that motion";
  state.flush_motion(t0 + 40ms, 4);
  EXPECT_EQ(sent, (std::vector<std::string>{R"({"t":"m","u":0.6,"v":0.5,"dx":0,"dy":0,"ts":2})",
                                            R"({"t":"m","u":0.7,"v":0.5,"dx":40,"dy":0,"ts":3})"}));
  EXPECT_FALSE(state.motion_due());
}

// A device that places the pointer (XTest's absolute moves, a tablet): its values are places, so the
// event carries how far the pointer's place moved, and a move to where it already is sends nothing.
TEST_F(RawInputStateTest, PlacedMotionCarriesTheChangeOfPlace) {
  cursor = CursorPosition{0.1, 0.2, 128, 144};
  state.on_placed_motion(t0 + 8ms, 1);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], R"({"t":"m","u":0.1,"v":0.2,"dx":-192,"dy":-396,"ts":1})");
  state.on_placed_motion(t0 + 20ms, 2);  // to the same place
  EXPECT_EQ(sent.size(), 1u);
  EXPECT_FALSE(state.motion_due());
  cursor = CursorPosition{0.1046875, 0.2, 134, 144};
  state.on_motion(500, 0, t0 + 22ms, 3);  // counts from a mouse inside the interval: in the place already
  state.on_placed_motion(t0 + 24ms, 4);
  state.flush_motion(t0 + 30ms, 5);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1], R"({"t":"m","u":0.1046875,"v":0.2,"dx":6,"dy":0,"ts":5})");
}

TEST(CursorUv, WholeScreenFractionClamped) {
  const auto right_edge = cursor_uv(1919, 0, 0, 0, 1920, 1080);
  EXPECT_EQ(right_edge.u, 1919.0 / 1920.0);
  EXPECT_EQ(right_edge.v, 0.0);
  const auto outside = cursor_uv(2500, -20, 0, 0, 1920, 1080);
  EXPECT_EQ(outside.u, 1.0);
  EXPECT_EQ(outside.v, 0.0);
  const auto offset = cursor_uv(-960, 540, -1920, 0, 3840, 1080);
  EXPECT_EQ(offset.u, 0.25);
  EXPECT_EQ(offset.v, 0.5);
  EXPECT_EQ(cursor_uv(0, 0, 0, 0, 0, 0).u, 0.0);  // no division by zero
}

}  // namespace
}  // namespace vellora::input
