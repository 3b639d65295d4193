#include "input/input_batch.hpp"

#include <optional>

namespace vellora::input {
namespace {

// A record that presses or releases something the page holds: a key, a mouse button, a gamepad button.
struct Toggle {
  char kind;
  const std::string* name;
  bool down;

  bool same_thing(const Toggle& other) const { return kind == other.kind && *name == *other.name; }
  // Keys whose name was withheld all share the empty name: each of their presses counts.
  bool one_of_a_kind() const { return !(kind == 'k' && name->empty()); }
};

std::optional<Toggle> toggle_of(const InputEvent& record) {
  if (const auto* key = std::get_if<KeyEvent>(&record)) return Toggle{'k', &key->code, key->down};
  if (const auto* button = std::get_if<MouseButtonEvent>(&record)) return Toggle{'b', &button->button, button->down};
  if (const auto* pad = std::get_if<GamepadButtonEvent>(&record)) return Toggle{'g', &pad->name, pad->down};
  return std::nullopt;
}

template <class Record>
Record* waiting(std::vector<InputEvent>& records) {
  for (auto& record : records) {
    if (auto* found = std::get_if<Record>(&record)) return found;
  }
  return nullptr;
}

}  // namespace

void InputBatch::add(InputEvent event) {
  // The page lets go of everything at a reset: what waits before one would only be undone by it.
  if (std::holds_alternative<ResetEvent>(event)) records_.clear();
  if (const auto* motion = std::get_if<MouseMotionEvent>(&event)) {
    if (auto* earlier = waiting<MouseMotionEvent>(records_)) {
      *earlier = MouseMotionEvent{motion->u, motion->v, saturating_add(earlier->dx, motion->dx),
                                  saturating_add(earlier->dy, motion->dy), motion->ts};
      return;
    }
  } else if (const auto* axes = std::get_if<GamepadAxesEvent>(&event)) {
    if (auto* earlier = waiting<GamepadAxesEvent>(records_)) {
      *earlier = *axes;
      return;
    }
  } else if (const auto toggle = toggle_of(event); toggle && toggle->one_of_a_kind()) {
    for (auto record = records_.rbegin(); record != records_.rend(); ++record) {
      const auto other = toggle_of(*record);
      if (!other || !other->same_thing(*toggle)) continue;
      if (other->down == toggle->down) return;  // already pressed (or released) when the page takes it
      break;
    }
  }
  records_.push_back(std::move(event));
  while (records_.size() > capacity_ && drop_oldest_tap()) {
  }
}

bool InputBatch::drop_oldest_tap() {
  for (std::size_t press = 0; press < records_.size(); ++press) {
    const auto pressed = toggle_of(records_[press]);
    if (!pressed || !pressed->down) continue;
    for (std::size_t release = press + 1; release < records_.size(); ++release) {
      const auto released = toggle_of(records_[release]);
      if (!released || released->down || !released->same_thing(*pressed)) continue;
      records_.erase(records_.begin() + static_cast<std::ptrdiff_t>(release));
      records_.erase(records_.begin() + static_cast<std::ptrdiff_t>(press));
      return true;
    }
  }
  return false;
}

std::vector<InputEvent> InputBatch::take() {
  std::vector<InputEvent> taken;
  taken.swap(records_);
  return taken;
}

std::string input_payload(const std::vector<InputEvent>& records) {
  if (records.size() == 1) return to_json(records.front());
  std::string payload = "[";
  for (const auto& record : records) {
    if (payload.size() > 1) payload += ',';
    payload += to_json(record);
  }
  payload += ']';
  return payload;
}

}  // namespace vellora::input
