#include "input/gamepad_thread.hpp"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>

#include "input/gamepad_names.hpp"
#include "input/sdl_api.hpp"

namespace vellora::input {
namespace {

// SDL cannot block on controller input: SDL_WaitEventTimeout looks every millisecond. That is kept
// only while a pad is in use; a pad quiet for 2 s is looked at every 16 ms (the first press after a
// pause may wait up to one frame), and without any pad nothing can happen but a connection, looked for
// every 250 ms. This keeps the idle thread near zero.
constexpr std::chrono::milliseconds kNoPadCheck{250};
constexpr std::chrono::milliseconds kQuietPadCheck{16};
constexpr std::chrono::seconds kQuietAfter{2};
// Longest single wait while a pad is in use, so a stop request is seen.
constexpr int kLongestWaitMs = 100;

struct ControllerCloser {
  decltype(&SDL_GameControllerClose) close;
  void operator()(SDL_GameController* controller) const { close(controller); }
};
using ControllerPtr = std::unique_ptr<SDL_GameController, ControllerCloser>;

// Sleeps for `pause`; returns true as soon as a stop is requested.
bool idle_wait(GamepadThread::Stop* stop, std::chrono::nanoseconds pause) {
  if (!stop) {
    std::this_thread::sleep_for(pause);
    return false;
  }
  std::unique_lock lock(stop->mutex);
  return stop->wake.wait_for(lock, pause, [stop] { return stop->requested; });
}

bool stop_requested(GamepadThread::Stop* stop) {
  if (!stop) return false;
  std::lock_guard lock(stop->mutex);
  return stop->requested;
}

class Loop {
 public:
  Loop(const SdlApi& sdl, GamepadOptions& options) : sdl_(sdl), clock_(options.clock), state_(options.emit, clock_()) {}

  void handle(const SDL_Event& event) {
    last_event_ = clock_();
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
  bool quiet(SteadyTime now) const { return now - last_event_ >= kQuietAfter; }

 private:
  void open(int device_index) {
    SDL_GameController* controller = sdl_.GameControllerOpen(device_index);
    if (!controller) return;
    const SDL_JoystickID id = sdl_.JoystickInstanceID(sdl_.GameControllerGetJoystick(controller));
    // Opening twice only adds a reference; keep one.
    if (controllers_.count(id)) {
      sdl_.GameControllerClose(controller);
      return;
    }
    controllers_.emplace(id, ControllerPtr(controller, ControllerCloser{sdl_.GameControllerClose}));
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

  const SdlApi& sdl_;
  std::function<SteadyTime()> clock_;
  SteadyTime last_event_ = clock_();
  GamepadState state_;
  std::map<SDL_JoystickID, ControllerPtr> controllers_;
};

void run(GamepadOptions options, GamepadThread::Stop* stop) {
  pthread_setname_np(pthread_self(), "vask-gamepad");
  if (!options.clock) options.clock = [] { return std::chrono::steady_clock::now(); };

  const Expected<SdlApi> loaded = load_sdl();
  if (!loaded) {
    std::fprintf(stderr, "vask: gamepad support is unavailable: %s\n", loaded.error().c_str());
    if (options.on_started) options.on_started(false);
    return;
  }
  const SdlApi& sdl = *loaded;
  sdl.SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  sdl.SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  // Compass names follow where a face button sits, not what is printed on it.
  sdl.SetHint(SDL_HINT_GAMECONTROLLER_USE_BUTTON_LABELS, "0");
  if (sdl.InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
    std::fprintf(stderr, "vask: gamepad support is unavailable: %s\n", sdl.GetError());
    if (options.on_started) options.on_started(false);
    return;
  }
  if (options.on_started) options.on_started(true);

  {
    Loop loop(sdl, options);
    for (;;) {
      SDL_Event event;
      bool got = false;
      const auto now = loop.now();
      const auto due = loop.axes_due();
      const auto until_due = due ? std::max<std::chrono::nanoseconds>(*due - now, std::chrono::milliseconds(1))
                                 : std::chrono::nanoseconds(kNoPadCheck);
      if (!loop.has_controllers() || loop.quiet(now)) {
        const std::chrono::nanoseconds check = loop.has_controllers() ? kQuietPadCheck : kNoPadCheck;
        if (idle_wait(stop, std::min(check, until_due))) break;
        got = sdl.PollEvent(&event) == 1;
      } else {
        const auto wait_ms = std::chrono::ceil<std::chrono::milliseconds>(until_due).count();
        got = sdl.WaitEventTimeout(&event, static_cast<int>(std::clamp<long long>(wait_ms, 1, kLongestWaitMs))) == 1;
        if (stop_requested(stop)) break;
      }
      // After the first event, take the ones already queued without waiting.
      while (got) {
        loop.handle(event);
        got = sdl.PollEvent(&event) == 1;
      }
      loop.flush();
    }
  }  // controllers close before SDL goes
  sdl.QuitSubSystem(SDL_INIT_GAMECONTROLLER);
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
