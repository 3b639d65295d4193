#include "input/gamepad_state.hpp"

#include <algorithm>
#include <string>

#include "input/gamepad_names.hpp"

namespace vellora::input {

float axis_unit(std::int16_t value) { return std::clamp(static_cast<float>(value) / 32767.0f, -1.0f, 1.0f); }

GamepadState::GamepadState(Emitter emit, SteadyTime created) : emit_(std::move(emit)), last_axes_(created) {}

void GamepadState::press(int pad, int standard, bool down, std::uint64_t ts) {
  const auto name = gamepad_button_name(standard);
  if (!name) return;
  auto& held = held_[pad];
  if (down) {
    held.insert(standard);
  } else {
    held.erase(standard);
  }
  emit_unless_paused(emit_, GamepadButtonEvent{std::string(*name), down, ts});
}

void GamepadState::on_button(int pad, int standard, bool down, std::uint64_t ts) { press(pad, standard, down, ts); }

void GamepadState::on_stick(Stick stick, std::int16_t value) {
  const float unit = axis_unit(value);
  switch (stick) {
    case Stick::LeftX: lx_ = unit; break;
    case Stick::LeftY: ly_ = unit; break;
    case Stick::RightX: rx_ = unit; break;
    case Stick::RightY: ry_ = unit; break;
  }
  pending_ = true;
}

void GamepadState::on_trigger(int pad, Trigger trigger, std::int16_t value, std::uint64_t ts) {
  const int standard = trigger == Trigger::Left ? kStandardLeftTrigger : kStandardRightTrigger;
  const double travel = std::max(0.0, value / 32767.0);
  const auto found = held_.find(pad);
  const bool held = found != held_.end() && found->second.count(standard) > 0;
  if (!held && travel >= kTriggerPress) press(pad, standard, true, ts);
  if (held && travel <= kTriggerRelease) press(pad, standard, false, ts);
}

void GamepadState::on_disconnect(int pad, std::uint64_t ts) {
  const auto found = held_.find(pad);
  if (found != held_.end()) {
    const std::set<int> held = std::move(found->second);
    held_.erase(found);
    for (int standard : held)
      if (const auto name = gamepad_button_name(standard))
        emit_unless_paused(emit_, GamepadButtonEvent{std::string(*name), false, ts});
  }
  lx_ = ly_ = rx_ = ry_ = 0;
  pending_ = true;
}

std::optional<SteadyTime> GamepadState::axes_due() const {
  if (!pending_) return std::nullopt;
  return last_axes_ + kAxesInterval;
}

void GamepadState::flush_axes(SteadyTime now, std::uint64_t ts) {
  if (!pending_ || now - last_axes_ < kAxesInterval) return;
  emit_unless_paused(emit_, GamepadAxesEvent{lx_, ly_, rx_, ry_, ts});
  pending_ = false;
  last_axes_ = now;
}

}  // namespace vellora::input
