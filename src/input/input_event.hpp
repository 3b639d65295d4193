#pragma once
// The input records sent to the avatar window as "vask://input", and their compact JSON form.
#include <cstdint>
#include <string>
#include <variant>

namespace vellora::input {

struct KeyEvent {
  std::string code;  // one of the names of key_code_name(); empty when which key it is is withheld
  bool down = false;
  std::uint64_t ts = 0;
};
struct MouseMotionEvent {
  double u = 0.5;  // cursor position over the whole screen, 0 to 1
  double v = 0.5;
  std::int32_t dx = 0;  // raw motion summed since the previous motion event
  std::int32_t dy = 0;
  std::uint64_t ts = 0;
};
struct MouseButtonEvent {
  std::string button;  // "left", "right" or "middle"
  bool down = false;
  std::uint64_t ts = 0;
};
struct GamepadAxesEvent {
  float lx = 0, ly = 0, rx = 0, ry = 0;  // -1 to 1; ly and ry grow when the stick is pushed down
  std::uint64_t ts = 0;
};
struct GamepadButtonEvent {
  std::string name;  // one of GAMEPAD_BUTTON_NAMES
  bool down = false;
  std::uint64_t ts = 0;
};
struct ResetEvent {
  std::uint64_t ts = 0;
};

using InputEvent =
    std::variant<KeyEvent, MouseMotionEvent, MouseButtonEvent, GamepadAxesEvent, GamepadButtonEvent, ResetEvent>;

// One compact JSON object, keys in wire order ("t" first). Doubles and floats are written in the
// shortest form that reads back to the same value of their own width.
std::string to_json(const InputEvent& event);

// Milliseconds since 1970-01-01 UTC from the precise wall clock; 0 before 1970.
std::uint64_t unix_millis_now();

// sum + delta, held to the range of a motion count.
std::int32_t saturating_add(std::int32_t sum, std::int64_t delta);

}  // namespace vellora::input
