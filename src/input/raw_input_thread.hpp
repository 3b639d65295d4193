#pragma once
// The thread "vask-raw-input": system-wide keyboard and mouse through XInput2 raw events on its own
// X connection. It blocks in poll() on that connection while idle.
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "input/emit.hpp"
#include "input/raw_input_state.hpp"

namespace vellora::input {

struct RawInputOptions {
  Emitter emit;
  std::function<SteadyTime()> clock;  // monotonic clock for motion coalescing; steady_clock when empty
  std::string display;                // X display name; $DISPLAY when empty
  std::function<void(bool ok)> on_started;  // told once whether raw input is being captured
};

// The thread body: returns only when set-up fails (after its line on standard error).
void run_raw_input_thread(Emitter emit);

// Starts the thread "vask-raw-input"; the destructor stops and joins it.
class RawInputThread {
 public:
  explicit RawInputThread(RawInputOptions options);
  ~RawInputThread();
  RawInputThread(const RawInputThread&) = delete;
  RawInputThread& operator=(const RawInputThread&) = delete;

 private:
  int stop_fd_ = -1;  // eventfd the thread polls next to its X connection
  std::thread thread_;
};

}  // namespace vellora::input
