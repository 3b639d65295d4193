// The raw-input thread against a private Xvfb, with input injected through XTest.
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) clash with its names.
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <future>
#include <thread>

#include "common/input_paused.hpp"
#include "input/raw_input_thread.hpp"
#include "input/recorder.hpp"
#include "input/private_xvfb.hpp"
#include "wait_until.hpp"

namespace vellora::input {
namespace {

using namespace std::chrono_literals;
using testing::PrivateXvfb;
using testing::Recorder;

// X key codes (evdev + 8) of the Xvfb server.
constexpr int kEscape = 9, kA = 38, kS = 39, kE = 26, kC = 54, kR = 27, kT = 28, kReturn = 36, kNumLock = 77, kPause = 127, kPrint = 107,
              kKpEnter = 104, kControlR = 105, kAltR = 108, kShiftR = 62, kSuperR = 134, kMenu = 135,
              kF13 = 191, kF15 = 193, kF16 = 194, kLess102 = 94, kMute = 121;

const std::string kMarkerDown = R"({"t":"k","code":"Escape","down":true)";
const std::string kMarkerUp = R"({"t":"k","code":"Escape","down":false)";

class RawInputX11Test : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.ok()) << "could not start Xvfb";
    injector = XOpenDisplay(server.name().c_str());
    ASSERT_NE(injector, nullptr);
  }
  void TearDown() override {
    thread.reset();
    if (injector) XCloseDisplay(injector);
    if (clock_injector) XCloseDisplay(clock_injector);
    INPUT_PAUSED = false;
  }

  void start() {
    std::promise<bool> started;
    thread = std::make_unique<RawInputThread>(RawInputOptions{
        recorder.emitter(),
        [this] {
          ++clock_reads;
          if (press_on_clock_read.exchange(false)) {
            // On the thread: the server makes the press before the thread's next request.
            XTestFakeKeyEvent(clock_injector, kA, True, CurrentTime);
            XSync(clock_injector, False);
            pressed_at = std::chrono::steady_clock::now();
          }
          return SteadyTime(std::chrono::nanoseconds(fake_now.load()));
        },
        server.name(), [&started](bool ok) { started.set_value(ok); }});
    ASSERT_TRUE(started.get_future().get());
  }
  void key(int keycode, bool down) {
    XTestFakeKeyEvent(injector, keycode, down, CurrentTime);
    XSync(injector, False);
  }
  void tap(int keycode) {
    key(keycode, true);
    key(keycode, false);
  }
  void button(int number, bool down) {
    XTestFakeButtonEvent(injector, number, down, CurrentTime);
    XSync(injector, False);
  }
  void move_by(int dx, int dy) {
    XTestFakeRelativeMotionEvent(injector, dx, dy, CurrentTime);
    XSync(injector, False);
  }
  void advance(std::chrono::milliseconds by) { fake_now += std::chrono::nanoseconds(by).count(); }
  std::pair<int, int> pointer() {
    Window root, child;
    int x = 0, y = 0, wx = 0, wy = 0;
    unsigned int mask = 0;
    XQueryPointer(injector, DefaultRootWindow(injector), &root, &child, &x, &y, &wx, &wy, &mask);
    return {x, y};
  }
  // Everything sent before the marker key (Escape), once its release arrived; events keep their order.
  // Clears the recorder.
  std::vector<std::string> until_marker() {
    tap(kEscape);
    const auto ends_with_marker = [](const std::vector<std::string>& lines) {
      return !lines.empty() && lines.back().rfind(kMarkerUp, 0) == 0;
    };
    const auto lines = recorder.wait_until(ends_with_marker);
    if (!ends_with_marker(lines)) {
      ADD_FAILURE() << "the marker key never arrived";
      return {};
    }
    recorder.clear();
    EXPECT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2].rfind(kMarkerDown, 0), 0u);
    return {lines.begin(), lines.end() - 2};
  }
  static std::vector<std::string> kinds_and_fields(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const auto& line : lines) out.push_back(line.substr(0, line.rfind(",\"ts\":")));  // ts varies
    return out;
  }

  PrivateXvfb server;
  Display* injector = nullptr;
  Recorder recorder;
  std::atomic<std::int64_t> fake_now{std::chrono::nanoseconds(1h).count()};
  std::atomic<int> clock_reads{0};  // the thread reads the clock once per record (and for waiting motion)
  std::atomic<bool> press_on_clock_read{false};  // the thread's next clock read presses A through clock_injector
  Display* clock_injector = nullptr;
  std::chrono::steady_clock::time_point pressed_at;
  std::unique_ptr<RawInputThread> thread;
};

TEST_F(RawInputX11Test, KeysPressRepeatRelease) {
  start();
  key(kA, true);
  key(kA, true);  // the server's repeat of a held key
  key(kA, true);
  key(kA, false);
  tap(kS);
  EXPECT_EQ(kinds_and_fields(until_marker()),
            (std::vector<std::string>{R"({"t":"k","code":"KeyA","down":true)", R"({"t":"k","code":"KeyA","down":false)",
                                      R"({"t":"k","code":"KeyS","down":true)", R"({"t":"k","code":"KeyS","down":false)"}));
}

TEST_F(RawInputX11Test, SpecialKeysAndKeysWithoutName) {
  start();
  for (int keycode : {kNumLock, kPause, kPrint, kKpEnter, kReturn, kControlR, kAltR, kShiftR, kSuperR, kMenu, kF13,
                      kF15, kF16, kLess102, kMute})
    key(keycode, true);
  std::vector<std::string> expected;
  for (const char* name : {"NumLock", "Pause", "PrintScreen", "NumpadEnter", "Enter", "ControlRight", "AltRight",
                           "ShiftRight", "MetaRight", "ContextMenu", "F13", "F15"})
    expected.push_back(std::string(R"({"t":"k","code":")") + name + R"(","down":true)");
  EXPECT_EQ(kinds_and_fields(until_marker()), expected);
}

TEST_F(RawInputX11Test, ReleaseOfAKeyHeldBeforeStartIsSent) {
  key(kA, true);
  start();
  key(kA, false);
  EXPECT_EQ(kinds_and_fields(until_marker()), (std::vector<std::string>{R"({"t":"k","code":"KeyA","down":false)"}));
}

TEST_F(RawInputX11Test, MouseButtonsAndIgnoredButtons) {
  start();
  button(1, true);
  button(1, false);
  button(3, true);
  button(2, true);
  for (int wheel_or_extra : {4, 5, 8}) {
    button(wheel_or_extra, true);
    button(wheel_or_extra, false);
  }
  button(3, false);
  button(2, false);
  EXPECT_EQ(kinds_and_fields(until_marker()),
            (std::vector<std::string>{
                R"({"t":"b","button":"left","down":true)", R"({"t":"b","button":"left","down":false)",
                R"({"t":"b","button":"right","down":true)", R"({"t":"b","button":"middle","down":true)",
                R"({"t":"b","button":"right","down":false)", R"({"t":"b","button":"middle","down":false)"}));
}

// The coalescing clock is injected: motion inside 8 ms waits, and goes out with the final cursor
// position once the interval is over even though the mouse has stopped.
TEST_F(RawInputX11Test, MotionIsCoalescedAndFlushedAfterTheMouseStops) {
  start();
  const auto [x0, y0] = pointer();
  for (int i = 0; i < 20; ++i) move_by(1, 0);
  advance(5ms);
  move_by(2, 5);
  EXPECT_TRUE(until_marker().empty()) << "less than 8 ms: motion waits";
  advance(3ms);  // 8 ms since the thread started: due, with no new record
  const auto flushed = recorder.wait_for(1);
  ASSERT_EQ(flushed.size(), 1u);
  const std::string& motion = flushed[0];
  EXPECT_EQ(motion.rfind(R"({"t":"m","u":)", 0), 0u) << motion;
  EXPECT_NE(motion.find(R"("dx":22,"dy":5,)"), std::string::npos) << motion;
  EXPECT_DOUBLE_EQ(std::stod(motion.substr(motion.find("\"u\":") + 4)), (x0 + 22) / 1280.0);
  EXPECT_DOUBLE_EQ(std::stod(motion.substr(motion.find("\"v\":") + 4)), (y0 + 5) / 720.0);
  EXPECT_EQ(until_marker().size(), 1u) << "one event for all 21 records";
}

// The pointer moved to absolute places: by XTest (as VNC servers and software KVMs move it) and by
// a warp (as xdotool and remote-desktop servers do, with no raw motion at all). Each move reaches the
// avatar as motion with the pointer's new place.
TEST_F(RawInputX11Test, AbsoluteMovesFromAnySourceGiveMotion) {
  start();
  const std::pair<const char*, std::function<void(int, int)>> sources[] = {
      {"XTest", [this](int x, int y) { XTestFakeMotionEvent(injector, 0, x, y, CurrentTime); }},
      {"warp", [this](int x, int y) { XWarpPointer(injector, 0, DefaultRootWindow(injector), 0, 0, 0, 0, x, y); }},
  };
  for (const auto& [how, move_to] : sources) {
    for (const auto& [x, y] : {std::pair{40, 60}, std::pair{1240, 700}}) {
      move_to(x, y);
      XSync(injector, False);
      advance(20ms);  // due at once
      const auto motion_to_here = [x = x, y = y](const std::string& line) {
        if (line.rfind(R"({"t":"m","u":)", 0) != 0) return false;
        const double u = std::stod(line.substr(line.find("\"u\":") + 4));
        const double v = std::stod(line.substr(line.find("\"v\":") + 4));
        return u == x / 1280.0 && v == y / 720.0;
      };
      const auto moved_here = [&](const std::vector<std::string>& lines) {
        return std::any_of(lines.begin(), lines.end(), motion_to_here);
      };
      EXPECT_TRUE(moved_here(recorder.wait_until(moved_here))) << how << " to " << x << "," << y << ": " << ::testing::PrintToString(recorder.lines());
      until_marker();
    }
  }
}

// XTest's absolute moves bring screen positions as raw values (so do tablets, in their own units):
// the event carries the change of the pointer's place, not the values.
TEST_F(RawInputX11Test, AbsoluteMovesCarryTheChangeOfPlace) {
  start();
  const auto motion_lines = [](const std::vector<std::string>& lines) {
    std::vector<std::string> motion;
    for (const auto& line : lines)
      if (line.rfind(R"({"t":"m",)", 0) == 0) motion.push_back(line);
    return motion;
  };
  const auto place = [this](int x, int y) {
    advance(20ms);  // due at once
    XTestFakeMotionEvent(injector, 0, x, y, CurrentTime);
    XSync(injector, False);
  };
  place(100, 100);
  EXPECT_EQ(pointer(), std::pair(100, 100));
  until_marker();
  place(100, 100);
  place(100, 100);
  EXPECT_EQ(motion_lines(until_marker()), std::vector<std::string>{}) << "moves to where the pointer is";
  place(106, 100);
  const auto moved = motion_lines(until_marker());
  ASSERT_EQ(moved.size(), 1u) << ::testing::PrintToString(moved);
  const int dx = std::atoi(moved[0].c_str() + moved[0].find("\"dx\":") + 5);
  const int dy = std::atoi(moved[0].c_str() + moved[0].find("\"dy\":") + 5);
  EXPECT_LE(std::abs(dx), 6) << moved[0];
  EXPECT_EQ(dy, 0) << moved[0];
}

// Keys typed while another client holds the keyboard grabbed (a screen locker, a password prompt, a
// game) go out without their names; a key held from before keeps its name when let go; once the grab
// ends keys are named again. Core grabs and XInput2 grabs (as GTK takes them) alike.
TEST_F(RawInputX11Test, KeysTypedIntoAnotherClientsGrabNameNoKey) {
  start();
  struct Grab {
    const char* how;
    std::function<bool(Display*, Window)> take;
    std::function<void(Display*)> release;
  };
  constexpr int kMasterKeyboard = 3;
  const Grab grabs[] = {
      {"core",
       [](Display* d, Window w) {
         return XGrabKeyboard(d, w, False, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess;
       },
       [](Display* d) { XUngrabKeyboard(d, CurrentTime); }},
      {"XInput2",
       [](Display* d, Window w) {
         unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
         XISetMask(bits, XI_KeyPress);
         XIEventMask mask{kMasterKeyboard, sizeof bits, bits};
         return XIGrabDevice(d, kMasterKeyboard, w, CurrentTime, 0, XIGrabModeAsync, XIGrabModeAsync, False, &mask) ==
                GrabSuccess;
       },
       [](Display* d) { XIUngrabDevice(d, kMasterKeyboard, CurrentTime); }},
  };
  for (const auto& grab : grabs) {
    Display* locker = XOpenDisplay(server.name().c_str());
    ASSERT_NE(locker, nullptr);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    const Window window = XCreateWindow(locker, DefaultRootWindow(locker), 0, 0, 1280, 720, 0, CopyFromParent,
                                        InputOutput, CopyFromParent, CWOverrideRedirect, &attributes);
    XMapRaised(locker, window);
    XSync(locker, False);

    key(kA, true);  // held from before the grab
    EXPECT_EQ(kinds_and_fields(until_marker()), std::vector<std::string>{R"({"t":"k","code":"KeyA","down":true)"});
    ASSERT_TRUE(grab.take(locker, window)) << grab.how;
    XSync(locker, False);
    for (int keycode : {kS, kE, kC, kR, kE, kT}) tap(keycode);
    key(kA, false);
    // Checked while the grab lasts: the thread asks about the grab as it takes each key.
    const auto during = recorder.wait_until([](const auto& lines) { return lines.size() >= 13; });
    std::vector<std::string> expected;
    for (int typed = 0; typed < 6; ++typed) {
      expected.push_back(R"({"t":"k","code":"","down":true)");
      expected.push_back(R"({"t":"k","code":"","down":false)");
    }
    expected.push_back(R"({"t":"k","code":"KeyA","down":false)");
    EXPECT_EQ(kinds_and_fields(during), expected) << grab.how;

    grab.release(locker);
    XSync(locker, False);
    recorder.clear();
    tap(kS);
    EXPECT_EQ(kinds_and_fields(until_marker()), (std::vector<std::string>{R"({"t":"k","code":"KeyS","down":true)",
                                                                          R"({"t":"k","code":"KeyS","down":false)"}))
        << grab.how;
    XCloseDisplay(locker);
  }
}

// A key that comes while the thread waits for a pointer reading is sent at once, not after its next
// wait (up to 16 ms). The press is made from the thread's own clock read that comes right before the
// reading which sends a warped pointer's move, so the server sends it ahead of the reading's answer.
TEST_F(RawInputX11Test, AKeyPressedDuringAPointerReadingIsSentAtOnce) {
  clock_injector = XOpenDisplay(server.name().c_str());
  ASSERT_NE(clock_injector, nullptr);
  start();
  std::vector<double> waits_ms;
  for (int trial = 0; trial < 5; ++trial) {
    advance(20ms);  // the move the reading finds is due at once
    press_on_clock_read = true;
    XWarpPointer(injector, 0, DefaultRootWindow(injector), 0, 0, 0, 0, 100 + 10 * trial, 200);
    XSync(injector, False);
    const auto pressed = [](const std::vector<std::string>& lines) {
      return std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.rfind(R"({"t":"k","code":"KeyA","down":true)", 0) == 0;
      });
    };
    const auto lines = recorder.wait_until(pressed);
    ASSERT_TRUE(pressed(lines)) << ::testing::PrintToString(lines);
    const auto at = std::find_if(lines.begin(), lines.end(), [](const std::string& line) { return line.find("KeyA") != std::string::npos; });
    waits_ms.push_back(std::chrono::duration<double, std::milli>(recorder.arrival(at - lines.begin()) - pressed_at).count());
    key(kA, false);
    until_marker();
  }
  std::sort(waits_ms.begin(), waits_ms.end());
  // The median of five: one trial slowed by a busy machine does not decide.
  EXPECT_LE(waits_ms[2], 5.0) << ::testing::PrintToString(waits_ms);
}

TEST_F(RawInputX11Test, PauseDropsEverythingAndKeepsHeldKeys) {
  start();
  INPUT_PAUSED = true;
  const int reads_before = clock_reads;
  key(kA, true);
  button(1, true);
  button(1, false);
  advance(20ms);
  move_by(4, 4);  // due at once: sent (dropped) with no motion left waiting
  button(4, true);  // wheel: never sent, paused or not
  button(4, false);
  // A marker would be paused too. The thread reads the clock as it takes each record, so once it has
  // read it for the wheel's release, everything before that is done.
  ASSERT_TRUE(vellora::testing::wait_until([&] { return clock_reads >= reads_before + 6; }));
  INPUT_PAUSED = false;
  const auto during_pause = until_marker();
  EXPECT_TRUE(during_pause.empty()) << during_pause.front();
  key(kA, true);  // still held: not a new press
  key(kA, false);
  advance(20ms);
  EXPECT_EQ(kinds_and_fields(until_marker()), (std::vector<std::string>{R"({"t":"k","code":"KeyA","down":false)"}));
}

TEST(RawInputStart, WithoutADisplayTheThreadEndsWithItsLine) {
  ::testing::internal::CaptureStderr();
  std::promise<bool> started;
  {
    RawInputThread thread(RawInputOptions{[](InputEvent) {}, {}, ":8765", [&](bool ok) { started.set_value(ok); }});
    EXPECT_FALSE(started.get_future().get());
  }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "vask: could not create the input window\n");
}

}  // namespace
}  // namespace vellora::input
