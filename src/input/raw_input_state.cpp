#include "input/raw_input_state.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vellora::input {
namespace {

const char* button_name(MouseButton button) {
  switch (button) {
    case MouseButton::Left: return "left";
    case MouseButton::Right: return "right";
    case MouseButton::Middle: return "middle";
  }
  return "left";
}

bool same_place(const CursorPosition& a, const CursorPosition& b) { return a.u == b.u && a.v == b.v; }

}  // namespace

CursorPosition cursor_uv(double x, double y, double left, double top, double width, double height) {
  return {std::clamp((x - left) / std::max(width, 1.0), 0.0, 1.0),
          std::clamp((y - top) / std::max(height, 1.0), 0.0, 1.0), x, y};
}

RawInputState::RawInputState(Emitter emit, CursorReader cursor, SteadyTime created, KeyboardGrabCheck grabbed)
    : emit_(std::move(emit)), cursor_(std::move(cursor)), grabbed_(std::move(grabbed)), last_motion_(created) {
  if (cursor_) last_sent_ = cursor_();
}

void RawInputState::on_key(ScanKey key, bool down, std::uint64_t ts) {
  if (key.code == 0 || key.code == 0xFF) return;
  const auto name = key_code_name(key.code, key.extended);
  bool withheld = false;
  if (down) {
    // Already held: the keyboard's auto-repeat.
    if (held_keys_.contains(key)) return;
    // Keys without a name are never sent, so the grab is asked about only for named ones.
    withheld = name && grabbed_ && grabbed_();
    held_keys_.emplace(key, withheld);
  } else if (const auto held = held_keys_.find(key); held != held_keys_.end()) {
    withheld = held->second;
    held_keys_.erase(held);
  } else if (name && grabbed_ && grabbed_()) {
    // A release whose press was never seen is sent, but not into a grab: the avatar holds no such key.
    return;
  }
  if (!name) return;
  emit_unless_paused(emit_, KeyEvent{withheld ? std::string() : std::string(*name), down, ts});
}

void RawInputState::on_button(MouseButton button, bool down, std::uint64_t ts) {
  emit_unless_paused(emit_, MouseButtonEvent{button_name(button), down, ts});
}

void RawInputState::on_motion(std::int64_t dx, std::int64_t dy, SteadyTime now, std::uint64_t ts) {
  dx_ = saturating_add(dx_, dx);
  dy_ = saturating_add(dy_, dy);
  if (!motion_due()) return;
  if (now - last_motion_ < kMotionInterval) return;  // waits for a later record or the flush
  send_motion(now, ts);
}

void RawInputState::on_placed_motion(SteadyTime now, std::uint64_t ts) {
  placed_ = true;
  pointer_moved_ = true;
  if (now - last_motion_ < kMotionInterval) return;
  send_motion(now, ts);
}

bool RawInputState::on_pointer_seen(CursorPosition position) {
  if (last_sent_ && same_place(*last_sent_, position)) return false;
  pointer_moved_ = true;
  return true;
}

std::optional<SteadyTime> RawInputState::motion_due() const {
  if (dx_ == 0 && dy_ == 0 && !pointer_moved_) return std::nullopt;
  return last_motion_ + kMotionInterval;
}

void RawInputState::flush_motion(SteadyTime now, std::uint64_t ts) {
  const auto due = motion_due();
  if (!due || now < *due) return;
  send_motion(now, ts);
}

void RawInputState::send_motion(SteadyTime now, std::uint64_t ts) {
  const auto position = cursor_ ? cursor_() : std::nullopt;
  const CursorPosition uv = position.value_or(CursorPosition{});
  if (placed_) {
    // The place moved by: counts a mouse sent meanwhile are in it too, so it replaces them.
    dx_ = dy_ = 0;
    if (position && last_sent_) {
      dx_ = saturating_add(0, std::llround(position->x - last_sent_->x));
      dy_ = saturating_add(0, std::llround(position->y - last_sent_->y));
    }
  }
  // A reading taken before raw motion moved the pointer on, once that motion is sent: nothing new.
  const bool moved = dx_ != 0 || dy_ != 0 || !last_sent_ || !position || !same_place(*last_sent_, *position);
  if (moved) emit_unless_paused(emit_, MouseMotionEvent{uv.u, uv.v, dx_, dy_, ts});
  // Paused or not, the sums and the timer start again.
  dx_ = dy_ = 0;
  pointer_moved_ = placed_ = false;
  last_sent_ = position;
  last_motion_ = now;
}

}  // namespace vellora::input
