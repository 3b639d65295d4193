// The gamepad thread with SDL's virtual game controllers.
#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <future>

#include "common/input_paused.hpp"
#include "input/gamepad_thread.hpp"
#include "input/recorder.hpp"
#include "wait_until.hpp"

namespace vellora::input {
namespace {

using namespace std::chrono_literals;
using testing::Recorder;

// A virtual pad with every SDL controller button and axis, in SDL's order.
class VirtualPad {
 public:
  explicit VirtualPad(const char* name = "Vellora virtual pad") {
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.vendor_id = 0x1209;
    desc.product_id = 0x0001;
    desc.name = name;
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    if (index < 0) return;
    joystick_ = SDL_JoystickOpen(index);
    id_ = SDL_JoystickInstanceID(joystick_);
  }
  ~VirtualPad() { unplug(); }
  void unplug() {
    if (!joystick_) return;
    SDL_JoystickClose(joystick_);
    joystick_ = nullptr;
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
      if (SDL_JoystickGetDeviceInstanceID(i) == id_) SDL_JoystickDetachVirtual(i);
  }
  bool ok() const { return joystick_ != nullptr; }
  SDL_JoystickID id() const { return id_; }
  std::string guid() const {
    char text[33];
    SDL_JoystickGetGUIDString(SDL_JoystickGetGUID(joystick_), text, sizeof text);
    return text;
  }
  void button(SDL_GameControllerButton which, bool down) { SDL_JoystickSetVirtualButton(joystick_, which, down); }
  void axis(SDL_GameControllerAxis which, Sint16 value) { SDL_JoystickSetVirtualAxis(joystick_, which, value); }
  // Triggers are full-range axes on the joystick, 0..1 of travel on the controller.
  void trigger(SDL_GameControllerAxis which, double travel) {
    axis(which, static_cast<Sint16>(-32768 + travel * 65535));
  }

 private:
  SDL_Joystick* joystick_ = nullptr;
  SDL_JoystickID id_ = -1;
};

class GamepadSdlTest : public ::testing::Test {
 protected:
  void TearDown() override {
    pad.reset();
    thread.reset();
    INPUT_PAUSED = false;
  }
  void start() {
    std::promise<bool> started;
    thread = std::make_unique<GamepadThread>(GamepadOptions{recorder.emitter(),
                                                            [this] {
                                                              ++clock_reads;
                                                              return std::chrono::steady_clock::now();
                                                            },
                                                            [&started](bool ok) { started.set_value(ok); }});
    ASSERT_TRUE(started.get_future().get());
  }
  // Plugs a pad in and waits until the thread has opened it.
  void plug_in() {
    pad = std::make_unique<VirtualPad>();
    ASSERT_TRUE(pad->ok()) << SDL_GetError();
    wait_until_opened();
  }
  void wait_until_opened() {
    ASSERT_TRUE(vellora::testing::wait_until([&] { return SDL_GameControllerFromInstanceID(pad->id()) != nullptr; }))
        << "the gamepad thread never opened the pad";
  }
  // Waits for the next line that starts with `prefix`, dropping earlier ones.
  std::string next(const std::string& prefix) {
    std::string found = "<nothing like " + prefix + ">";
    recorder.wait_until([&](const std::vector<std::string>& lines) {
      for (std::size_t i = seen; i < lines.size(); ++i)
        if (lines[i].rfind(prefix, 0) == 0) {
          seen = i + 1;
          found = lines[i];
          return true;
        }
      return false;
    });
    return found;
  }
  // Waits until the thread has gone round its loop: it reads the clock at the start of each round,
  // for each event it takes and once all are handled, so three reads from now see every event it
  // had taken by now handled.
  void wait_for_rounds(int reads = 3) {
    const int from = clock_reads;
    ASSERT_TRUE(vellora::testing::wait_until([&] { return clock_reads >= from + reads; }));
  }
  // The lines after the last one `next` returned.
  std::vector<std::string> rest() {
    auto lines = recorder.lines();
    return {lines.begin() + static_cast<long>(std::min(seen, lines.size())), lines.end()};
  }
  static std::string without_ts(const std::string& line) { return line.substr(0, line.rfind(",\"ts\":")); }

  Recorder recorder;
  std::atomic<int> clock_reads{0};
  std::size_t seen = 0;
  std::unique_ptr<GamepadThread> thread;
  std::unique_ptr<VirtualPad> pad;
};

// Face buttons by position; ignored buttons send nothing (checked by the order of what follows).
TEST_F(GamepadSdlTest, ButtonsByPosition) {
  start();
  plug_in();
  const struct {
    SDL_GameControllerButton button;
    const char* name;
  } cases[] = {{SDL_CONTROLLER_BUTTON_A, "south"},         {SDL_CONTROLLER_BUTTON_B, "east"},
               {SDL_CONTROLLER_BUTTON_X, "west"},          {SDL_CONTROLLER_BUTTON_Y, "north"},
               {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, "l1"}, {SDL_CONTROLLER_BUTTON_START, "start"},
               {SDL_CONTROLLER_BUTTON_DPAD_LEFT, "dpad_left"}, {SDL_CONTROLLER_BUTTON_RIGHTSTICK, "r3"}};
  for (const auto& c : cases) {
    pad->button(SDL_CONTROLLER_BUTTON_GUIDE, true);  // ignored
    pad->button(c.button, true);
    EXPECT_EQ(without_ts(next("{")), std::string(R"({"t":"gb","name":")") + c.name + R"(","down":true)");
    pad->button(SDL_CONTROLLER_BUTTON_GUIDE, false);
    pad->button(c.button, false);
    EXPECT_EQ(without_ts(next("{")), std::string(R"({"t":"gb","name":")") + c.name + R"(","down":false)");
  }
}

// SDL's Y grows downward already: the left stick pushed fully down gives ly 1, up gives -1.
TEST_F(GamepadSdlTest, SticksWithTheNewestValues) {
  start();
  plug_in();
  pad->axis(SDL_CONTROLLER_AXIS_LEFTX, 32767);
  pad->axis(SDL_CONTROLLER_AXIS_LEFTY, 32767);
  pad->axis(SDL_CONTROLLER_AXIS_RIGHTY, -32768);
  std::string axes;
  while ((axes = without_ts(next(R"({"t":"ga")"))).find("nothing") == std::string::npos &&
         axes != R"({"t":"ga","lx":1,"ly":1,"rx":0,"ry":-1)") {
  }
  EXPECT_EQ(axes, R"({"t":"ga","lx":1,"ly":1,"rx":0,"ry":-1)");
  pad->axis(SDL_CONTROLLER_AXIS_LEFTY, -32768);
  pad->axis(SDL_CONTROLLER_AXIS_RIGHTY, 0);
  EXPECT_EQ(without_ts(next(R"({"t":"ga")")), R"({"t":"ga","lx":1,"ly":-1,"rx":0,"ry":0)");
}

TEST_F(GamepadSdlTest, TriggersPressAtThreeQuartersAndReleaseAtSixtyFivePercent) {
  start();
  plug_in();
  pad->trigger(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 0.74);
  pad->button(SDL_CONTROLLER_BUTTON_A, true);  // marker: the trigger change came first
  EXPECT_EQ(without_ts(next("{")), R"({"t":"gb","name":"south","down":true)");
  pad->trigger(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 0.76);
  EXPECT_EQ(without_ts(next("{")), R"({"t":"gb","name":"l2","down":true)");
  pad->trigger(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 0.66);
  pad->button(SDL_CONTROLLER_BUTTON_A, false);
  EXPECT_EQ(without_ts(next("{")), R"({"t":"gb","name":"south","down":false)");
  pad->trigger(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 0.64);
  EXPECT_EQ(without_ts(next("{")), R"({"t":"gb","name":"l2","down":false)");
  pad->trigger(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 1.0);
  EXPECT_EQ(without_ts(next("{")), R"({"t":"gb","name":"r2","down":true)");
}

// A pad plugged in before the thread starts is found; unplugging it releases what it held and centres the sticks.
TEST_F(GamepadSdlTest, ConnectAndDisconnect) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0);
  pad = std::make_unique<VirtualPad>();
  ASSERT_TRUE(pad->ok());
  start();
  wait_until_opened();
  pad->button(SDL_CONTROLLER_BUTTON_DPAD_UP, true);
  EXPECT_EQ(without_ts(next("{")), R"({"t":"gb","name":"dpad_up","down":true)");
  pad->trigger(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 1.0);
  EXPECT_EQ(without_ts(next("{")), R"({"t":"gb","name":"r2","down":true)");
  pad->axis(SDL_CONTROLLER_AXIS_LEFTX, -32768);
  EXPECT_EQ(without_ts(next(R"({"t":"ga")")), R"({"t":"ga","lx":-1,"ly":0,"rx":0,"ry":0)");
  pad->unplug();
  EXPECT_EQ(without_ts(next(R"({"t":"ga")")), R"({"t":"ga","lx":0,"ly":0,"rx":0,"ry":0)");
  auto lines = recorder.lines();
  std::vector<std::string> releases;
  for (const auto& line : lines)
    if (line.find(R"("down":false)") != std::string::npos) releases.push_back(without_ts(line));
  EXPECT_EQ(releases, (std::vector<std::string>{R"({"t":"gb","name":"r2","down":false)",
                                                R"({"t":"gb","name":"dpad_up","down":false)"}));
  SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

// Mappings from SDL_GAMECONTROLLERCONFIG win: this one swaps the pad's first two buttons.
TEST_F(GamepadSdlTest, MappingsFromTheEnvironmentAreHonoured) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0);
  std::string guid;
  {
    VirtualPad probe;
    ASSERT_TRUE(probe.ok());
    guid = probe.guid();
  }
  SDL_QuitSubSystem(SDL_INIT_JOYSTICK);  // mappings are read when the joystick subsystem starts
  const std::string mapping = guid +
                              ",Vellora swapped pad,a:b1,b:b0,x:b2,y:b3,back:b4,guide:b5,start:b6,leftstick:b7,"
                              "rightstick:b8,leftshoulder:b9,rightshoulder:b10,dpup:b11,dpdown:b12,dpleft:b13,"
                              "dpright:b14,leftx:a0,lefty:a1,rightx:a2,righty:a3,lefttrigger:a4,righttrigger:a5,";
  setenv("SDL_GAMECONTROLLERCONFIG", mapping.c_str(), 1);
  start();
  unsetenv("SDL_GAMECONTROLLERCONFIG");
  plug_in();
  pad->button(SDL_CONTROLLER_BUTTON_A, true);  // joystick button 0
  EXPECT_EQ(without_ts(next("{")), R"({"t":"gb","name":"east","down":true)");
}

// Pads whose labels differ from their positions (Nintendo) carry two mappings in SDL's database, chosen
// by SDL_GAMECONTROLLER_USE_BUTTON_LABELS; the compass names need the positional one.
TEST_F(GamepadSdlTest, FaceButtonsFollowPositionsNotLabels) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0);
  std::string guid;
  {
    VirtualPad probe;
    ASSERT_TRUE(probe.ok());
    guid = probe.guid();
  }
  SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
  const std::string rest = "back:b4,guide:b5,start:b6,leftstick:b7,rightstick:b8,leftshoulder:b9,rightshoulder:b10,"
                           "dpup:b11,dpdown:b12,dpleft:b13,dpright:b14,leftx:a0,lefty:a1,rightx:a2,righty:a3,"
                           "lefttrigger:a4,righttrigger:a5,";
  const std::string mappings =
      guid + ",Labelled pad,a:b1,b:b0,x:b3,y:b2," + rest + "hint:SDL_GAMECONTROLLER_USE_BUTTON_LABELS:=1,\n" +
      guid + ",Labelled pad,a:b0,b:b1,x:b2,y:b3," + rest + "hint:!SDL_GAMECONTROLLER_USE_BUTTON_LABELS:=1,";
  setenv("SDL_GAMECONTROLLERCONFIG", mappings.c_str(), 1);
  start();
  unsetenv("SDL_GAMECONTROLLERCONFIG");
  plug_in();
  pad->button(SDL_CONTROLLER_BUTTON_A, true);  // joystick button 0: the bottom position
  EXPECT_EQ(without_ts(next("{")), R"({"t":"gb","name":"south","down":true)");
  pad->button(SDL_CONTROLLER_BUTTON_X, true);  // joystick button 2: the left position
  EXPECT_EQ(without_ts(next("{")), R"({"t":"gb","name":"west","down":true)");
}

TEST_F(GamepadSdlTest, PauseDropsEventsAndKeepsHeldState) {
  start();
  plug_in();
  INPUT_PAUSED = true;
  pad->button(SDL_CONTROLLER_BUTTON_B, true);
  pad->trigger(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 1.0);
  pad->axis(SDL_CONTROLLER_AXIS_RIGHTX, 32767);
  // Let the thread take these while paused: the pad's state has them and SDL's queue is empty again.
  SDL_GameController* controller = SDL_GameControllerFromInstanceID(pad->id());
  ASSERT_TRUE(vellora::testing::wait_until([&] {
    const bool updated = SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_RIGHTX) == 32767;
    return updated && SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 0;
  }));
  wait_for_rounds();  // and has handled them
  EXPECT_TRUE(recorder.lines().empty());
  INPUT_PAUSED = false;
  pad->trigger(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 0.9);  // still pressed: no new l2 press
  pad->button(SDL_CONTROLLER_BUTTON_B, false);
  EXPECT_EQ(without_ts(next("{")), R"({"t":"gb","name":"east","down":false)");
}

TEST_F(GamepadSdlTest, WithoutAGamepadNothingIsSent) {
  start();
  wait_for_rounds(4);  // two rounds: a whole look for a pad
  EXPECT_TRUE(recorder.lines().empty());
}

}  // namespace
}  // namespace vellora::input
