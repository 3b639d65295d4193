#pragma once
// What the gamepad thread does with controller events, apart from SDL: named buttons sent at once,
// analog triggers turned into l2/r2 presses (press at 0.75 of travel, release at 0.65), sticks coalesced
// to one axes event per 16 ms, and a disconnect that centres the sticks and releases what that pad held.
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <set>

#include "input/emit.hpp"

namespace vellora::input {

using SteadyTime = std::chrono::steady_clock::time_point;

inline constexpr std::chrono::nanoseconds kAxesInterval{16'000'000};
inline constexpr double kTriggerPress = 0.75;
inline constexpr double kTriggerRelease = 0.65;

enum class Stick { LeftX, LeftY, RightX, RightY };
enum class Trigger { Left, Right };

// SDL axis value (-32768..32767) as -1..1.
float axis_unit(std::int16_t value);

class GamepadState {
 public:
  GamepadState(Emitter emit, SteadyTime created);

  // pad: the controller's instance id; standard: the standard button number (see gamepad_names.hpp).
  void on_button(int pad, int standard, bool down, std::uint64_t ts);
  // value in SDL's convention: Y grows downward, as the avatar wants it.
  void on_stick(Stick stick, std::int16_t value);
  void on_trigger(int pad, Trigger trigger, std::int16_t value, std::uint64_t ts);
  void on_disconnect(int pad, std::uint64_t ts);

  // When stick positions are waiting: the moment they are due; flush_axes sends them then.
  std::optional<SteadyTime> axes_due() const;
  void flush_axes(SteadyTime now, std::uint64_t ts);

 private:
  void press(int pad, int standard, bool down, std::uint64_t ts);

  Emitter emit_;
  float lx_ = 0, ly_ = 0, rx_ = 0, ry_ = 0;
  bool pending_ = false;
  SteadyTime last_axes_;
  std::map<int, std::set<int>> held_;  // per pad: standard numbers held down
};

}  // namespace vellora::input
