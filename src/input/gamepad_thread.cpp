#include "input/gamepad_thread.hpp"

#include <SDL.h>
#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>

#include "input/gamepad_names.hpp"

namespace vellora::input {
namespace {

// Without a controller nothing can happen but a connection; checking this often keeps idle cost near zero.
constexpr std::chrono::milliseconds kIdleCheck{100};
// Longest single wait while a controller is open, so a stop request is seen.
constexpr int kLongestWaitMs = 100;

struct ControllerCloser {
  void operator()(SDL_GameController* controller) const { SDL_GameControllerClose(controller); }
};
using ControllerPtr = std::unique_ptr<SDL_GameController, ControllerCloser>;

// Returns true when a stop was requested (or waits kIdleCheck otherwise).
bool idle_wait(GamepadThread::Stop* stop) {
  if (!stop) {
    std::this_thread::sleep_for(kIdleCheck);
    return false;
  }
  std::unique_lock lock(stop->mutex);
  return stop->wake.wait_for(lock, kIdleCheck, [stop] { return stop->requested; });
}

bool stop_requested(GamepadThread::Stop* stop) {
  if (!stop) return false;
  std::lock_guard lock(stop->mutex);
  return stop->requested;
}

class Loop {
 public:
  Loop(GamepadOptions& options) : clock_(options.clock), state_(options.emit, clock_()) {}

  void handle(const SDL_Event& event) {
    const std::uint64_t ts = unix_millis_now();
    switch (event.type) {
      case SDL_CONTROLLERDEVICEADDED: open(event.cdevice.which); break;
      case SDL_CONTROLLERDEVICEREMOVED:
        controllers_.erase(event.cdevice.which);
        state_.on_disconnect(event.cdevice.which, ts);
        break;
      case SDL_CONTROLLERBUTTONDOWN:
      case SDL_CONTROLLERBUTTONUP:
        state_.on_button(event.cbutton.which, standard_button_from_sdl(event.cbutton.button),
                         event.type == SDL_CONTROLLERBUTTONDOWN, ts);
        break;
      case SDL_CONTROLLERAXISMOTION: axis(event.caxis, ts); break;
      default: break;  // joystick-level events, remaps, sensors, touchpads
    }
  }

  void flush() { state_.flush_axes(clock_(), unix_millis_now()); }
  bool has_controllers() const { return !controllers_.empty(); }
  std::optional<SteadyTime> axes_due() const { return state_.axes_due(); }
  SteadyTime now() const { return clock_(); }

 private:
  void open(int device_index) {
    SDL_GameController* controller = SDL_GameControllerOpen(device_index);
    if (!controller) return;
    const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
    // Opening twice only adds a reference; keep one.
    if (controllers_.count(id)) {
      SDL_GameControllerClose(controller);
      return;
    }
    controllers_.emplace(id, ControllerPtr(controller));
  }

  void axis(const SDL_ControllerAxisEvent& event, std::uint64_t ts) {
    switch (event.axis) {
      // SDL's stick Y already grows downward, which is what the avatar wants.
      case SDL_CONTROLLER_AXIS_LEFTX: state_.on_stick(Stick::LeftX, event.value); break;
      case SDL_CONTROLLER_AXIS_LEFTY: state_.on_stick(Stick::LeftY, event.value); break;
      case SDL_CONTROLLER_AXIS_RIGHTX: state_.on_stick(Stick::RightX, event.value); break;
      case SDL_CONTROLLER_AXIS_RIGHTY: state_.on_stick(Stick::RightY, event.value); break;
      case SDL_CONTROLLER_AXIS_TRIGGERLEFT: state_.on_trigger(event.which, Trigger::Left, event.value, ts); break;
      case SDL_CONTROLLER_AXIS_TRIGGERRIGHT: state_.on_trigger(event.which, Trigger::Right, event.value, ts); break;
      default: break;
    }
  }

  std::function<SteadyTime()> clock_;
  GamepadState state_;
  std::map<SDL_JoystickID, ControllerPtr> controllers_;
};

void run(GamepadOptions options, GamepadThread::Stop* stop) {
  pthread_setname_np(pthread_self(), "vask-gamepad");
  if (!options.clock) options.clock = [] { return std::chrono::steady_clock::now(); };

  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  // Compass names follow where a face button sits, not what is printed on it.
  SDL_SetHint(SDL_HINT_GAMECONTROLLER_USE_BUTTON_LABELS, "0");
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
    std::fprintf(stderr, "vask: gamepad support is unavailable: %s\n", SDL_GetError());
    if (options.on_started) options.on_started(false);
    return;
  }
  if (options.on_started) options.on_started(true);

  {
    Loop loop(options);
    for (;;) {
      SDL_Event event;
      bool got = false;
      if (!loop.has_controllers() && !loop.axes_due()) {
        if (idle_wait(stop)) break;
        got = SDL_PollEvent(&event) == 1;
      } else {
        int timeout_ms = kLongestWaitMs;
        if (const auto due = loop.axes_due()) {
          const auto left = std::chrono::ceil<std::chrono::milliseconds>(*due - loop.now()).count();
          timeout_ms = static_cast<int>(std::clamp<long long>(left, 1, kLongestWaitMs));
        }
        got = SDL_WaitEventTimeout(&event, timeout_ms) == 1;
        if (stop_requested(stop)) break;
      }
      // After the first event, take the ones already queued without waiting.
      while (got) {
        loop.handle(event);
        got = SDL_PollEvent(&event) == 1;
      }
      loop.flush();
    }
  }  // controllers close before SDL goes
  SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

}  // namespace

void run_gamepad_thread(Emitter emit) {
  GamepadOptions options;
  options.emit = std::move(emit);
  run(std::move(options), nullptr);
}

GamepadThread::GamepadThread(GamepadOptions options) {
  thread_ = std::thread([this, options = std::move(options)]() mutable { run(std::move(options), &stop_); });
}

GamepadThread::~GamepadThread() {
  {
    std::lock_guard lock(stop_.mutex);
    stop_.requested = true;
  }
  stop_.wake.notify_all();
  if (thread_.joinable()) thread_.join();
}

}  // namespace vellora::input
