#pragma once
// The thread "vask-gamepad": every game controller through SDL2 (mappings from SDL_GAMECONTROLLERCONFIG
// included). Without a controller it only looks for one a few times a second.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "input/emit.hpp"
#include "input/gamepad_state.hpp"

namespace vellora::input {

struct GamepadOptions {
  Emitter emit;
  std::function<SteadyTime()> clock;        // steady_clock when empty
  std::function<void(bool ok)> on_started;  // told once whether SDL could be opened
};

// The thread body: returns only when SDL cannot be opened (after its line on standard error).
void run_gamepad_thread(Emitter emit);

// Starts the thread "vask-gamepad"; the destructor stops and joins it (at once when idle, else within 100 ms).
class GamepadThread {
 public:
  explicit GamepadThread(GamepadOptions options);
  ~GamepadThread();
  GamepadThread(const GamepadThread&) = delete;
  GamepadThread& operator=(const GamepadThread&) = delete;

  struct Stop {
    std::mutex mutex;
    std::condition_variable wake;
    bool requested = false;
  };

 private:
  Stop stop_;
  std::thread thread_;
};

}  // namespace vellora::input
