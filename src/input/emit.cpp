#include "input/emit.hpp"

#include "common/input_paused.hpp"
#include "input/avatar_feed.hpp"
#include "shell/shell.hpp"

namespace vellora::input {

void emit_unless_paused(const Emitter& emit, const InputEvent& event) {
  // A late view of the flag only lets one event through or holds one back, so relaxed is enough.
  if (INPUT_PAUSED.load(std::memory_order_relaxed)) return;
  emit(event);
}

void emit_input_event(shell::Shell& shell, const InputEvent& event) {
  shell.emit_to(kAvatarWindow, kInputEventName, to_json(event));
}

Emitter avatar_emitter(shell::Shell& shell) {
  return [feed = std::make_shared<AvatarFeed>(shell)](InputEvent record) { feed->push(std::move(record)); };
}

}  // namespace vellora::input
