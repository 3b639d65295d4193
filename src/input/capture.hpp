#pragma once
// Starts both capture threads for the application's set-up. Keep the object for the life of the
// process; destroying it stops both threads. With avatar_emitter(shell) the shell must outlive it:
//   auto capture = std::make_unique<CaptureThreads>(avatar_emitter(shell));
#include "input/emit.hpp"
#include "input/gamepad_thread.hpp"
#include "input/raw_input_thread.hpp"

namespace vellora::input {

// Neither thread fails the application: without a display or SDL each writes its line to standard
// error and ends. `emit` is called from both threads.
class CaptureThreads {
 public:
  explicit CaptureThreads(const Emitter& emit)
      : raw_input_(RawInputOptions{emit, {}, {}, {}}), gamepad_(GamepadOptions{emit, {}, {}}) {}

 private:
  RawInputThread raw_input_;
  GamepadThread gamepad_;
};

}  // namespace vellora::input
