#pragma once
// Where capture events go. The core wires the emitter to the avatar window (avatar_emitter); an
// emitter must not block.
#include <functional>
#include <string>

#include "input/input_event.hpp"

namespace vellora::shell {
class Shell;
}

namespace vellora::input {

using Emitter = std::function<void(InputEvent record)>;

inline constexpr const char* kInputEventName = "vask://input";
inline constexpr const char* kAvatarWindow = "avatar";

// Sends the event unless input is paused (vellora::INPUT_PAUSED); what the capture threads use.
void emit_unless_paused(const Emitter& emit, const InputEvent& event);

// Emits "vask://input" with the event to the avatar window whatever the pause flag says (the tray's reset).
void emit_input_event(shell::Shell& shell, const InputEvent& event);

// An emitter that sends "vask://input" to the avatar window at the page's pace (AvatarFeed): never
// blocks, and a flood of input costs the main loop one task per batch the page takes.
Emitter avatar_emitter(shell::Shell& shell);

}  // namespace vellora::input
