#pragma once
// What the raw-input thread does with each keyboard and mouse record, apart from the X connection:
// auto-repeat filtering with the set of held keys, keys withheld while another program holds the
// keyboard, mouse buttons, and motion coalesced to one event per 8 ms (flushed after the interval when
// the mouse stops). Pointer moves that make no raw motion (a warped pointer) come in as readings of the
// pointer's place and are paced the same way.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>

#include "input/emit.hpp"
#include "input/key_names.hpp"

namespace vellora::input {

using SteadyTime = std::chrono::steady_clock::time_point;

struct CursorPosition {
  double u = 0.5;
  double v = 0.5;
  double x = 0;  // the pixel the fractions were made from
  double y = 0;
};
// Reads the cursor as u, v over the whole screen; none when it cannot be read.
using CursorReader = std::function<std::optional<CursorPosition>()>;

// Whether another program holds the keyboard grabbed (a screen locker, a password prompt, a game).
using KeyboardGrabCheck = std::function<bool()>;

// u, v from a cursor pixel position and the screen's origin and size, each clamped to 0..1.
CursorPosition cursor_uv(double x, double y, double left, double top, double width, double height);

inline constexpr std::chrono::nanoseconds kMotionInterval{8'000'000};

enum class MouseButton { Left, Right, Middle };

class RawInputState {
 public:
  RawInputState(Emitter emit, CursorReader cursor, SteadyTime created, KeyboardGrabCheck grabbed = {});

  // A key pressed while another program holds the keyboard is sent without its name, and so is its
  // release; a key pressed before the grab keeps its name when it is let go.
  void on_key(ScanKey key, bool down, std::uint64_t ts);
  void on_button(MouseButton button, bool down, std::uint64_t ts);
  // Adds raw motion; sends the sums when the interval has passed since the last motion event.
  void on_motion(std::int64_t dx, std::int64_t dy, SteadyTime now, std::uint64_t ts);
  // A device that places the pointer (a tablet, XTest as VNC servers and software KVMs use it) moved
  // it: its values are places, not counts, so the event carries the change of the pointer's place.
  void on_placed_motion(SteadyTime now, std::uint64_t ts);
  // The pointer was read at `position` between records. When that is not where the last motion
  // event put it, motion is waiting as if the mouse had moved without raw counts; the thread then
  // calls flush_motion. Returns whether it is so. A place already sent with raw motion adds nothing.
  bool on_pointer_seen(CursorPosition position);
  // When motion is waiting: the moment it becomes due. The thread wakes then and calls flush_motion.
  std::optional<SteadyTime> motion_due() const;
  // Sends waiting motion once it is due.
  void flush_motion(SteadyTime now, std::uint64_t ts);

 private:
  struct ScanKeyHash {
    std::size_t operator()(const ScanKey& key) const { return (std::size_t{key.code} << 1) | (key.extended ? 1 : 0); }
  };
  void send_motion(SteadyTime now, std::uint64_t ts);

  Emitter emit_;
  CursorReader cursor_;
  KeyboardGrabCheck grabbed_;
  std::unordered_map<ScanKey, bool, ScanKeyHash> held_keys_;  // each held key: whether its name was withheld
  SteadyTime last_motion_;
  std::int32_t dx_ = 0;
  std::int32_t dy_ = 0;
  std::optional<CursorPosition> last_sent_;  // the place the last motion event gave (at first: where the pointer was)
  bool pointer_moved_ = false;               // a reading found the pointer elsewhere
  bool placed_ = false;                      // a placing device moved the pointer since the last event
};

}  // namespace vellora::input
