// Capture figures, each against a private Xvfb driven through XTest:
//   KeyPressLatency   time from an XTest key press leaving this process to the emitted event (p50, p99)
//   MouseAt1000Hz     motion events emitted per second while the mouse reports every millisecond
//   IdleCpu           CPU time and wake-ups of "vask-raw-input" and "vask-gamepad" while nothing happens
//                     (VELLORA_IDLE_SECONDS, default 60), without and with a connected (idle) gamepad
#include <benchmark/benchmark.h>
// After the benchmark headers: Xlib's macros clash with C++ names.
#include <SDL.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <dirent.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <thread>
#include <vector>

#include "input/gamepad_thread.hpp"
#include "input/private_xvfb.hpp"
#include "input/raw_input_thread.hpp"

namespace {

using namespace std::chrono_literals;
using vellora::input::GamepadOptions;
using vellora::input::GamepadThread;
using vellora::input::RawInputOptions;
using vellora::input::RawInputThread;
using Clock = std::chrono::steady_clock;

// Blocks until the capture thread reports its start through the callback, then hands back the
// thread, or nullptr (destroying it) when it reported failure.
std::unique_ptr<RawInputThread> start_raw(const std::string& display, vellora::input::Emitter emit) {
  std::promise<bool> started;
  auto thread = std::make_unique<RawInputThread>(
      RawInputOptions{std::move(emit), {}, display, [&started](bool ok) { started.set_value(ok); }});
  return started.get_future().get() ? std::move(thread) : nullptr;
}

void BM_KeyPressLatency(benchmark::State& state) {
  vellora::input::testing::PrivateXvfb server;
  Display* injector = server.ok() ? XOpenDisplay(server.name().c_str()) : nullptr;
  if (!injector) return state.SkipWithError("no Xvfb");
  // Holds the steady_clock tick count at which the emitter saw a key press; zero means not yet
  // seen, so it is reset before each press.
  std::atomic<std::int64_t> received{0};
  auto thread = start_raw(server.name(), [&received](const vellora::input::InputEvent& record) {
    const auto* key = std::get_if<vellora::input::KeyEvent>(&record);
    // Only key-down records stamp the time, so the release sent after each sample cannot end the
    // next wait early.
    if (key && key->down) received = Clock::now().time_since_epoch().count();
  });
  if (!thread) return state.SkipWithError("capture did not start");
  std::vector<double> micros;
  for (auto _ : state) {
    for (int i = 0; i < 2000; ++i) {
      received = 0;
      const auto sent = Clock::now();
      XTestFakeKeyEvent(injector, 38, True, CurrentTime);
      XFlush(injector);
      while (received.load() == 0) std::this_thread::yield();
      // The stored tick count is turned back into a duration and the send time subtracted, giving
      // microseconds per press.
      micros.push_back(std::chrono::duration<double, std::micro>(Clock::duration(received.load()) -
                                                                 sent.time_since_epoch()).count());
      XTestFakeKeyEvent(injector, 38, False, CurrentTime);
      // XSync waits until the server has handled the release, so every press starts from a
      // released key.
      XSync(injector, False);
    }
  }
  std::sort(micros.begin(), micros.end());
  state.counters["p50_us"] = micros[micros.size() / 2];
  // With Iterations(1) there are 2000 samples, so p50 is index 1000 and p99 index 1980.
  state.counters["p99_us"] = micros[micros.size() * 99 / 100];
  state.counters["max_us"] = micros.back();
  thread.reset();
  XCloseDisplay(injector);
}
BENCHMARK(BM_KeyPressLatency)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_MouseAt1000Hz(benchmark::State& state) {
  vellora::input::testing::PrivateXvfb server;
  Display* injector = server.ok() ? XOpenDisplay(server.name().c_str()) : nullptr;
  if (!injector) return state.SkipWithError("no Xvfb");
  std::atomic<int> motions{0};
  std::atomic<long> counts{0};
  auto thread = start_raw(server.name(), [&](const vellora::input::InputEvent& record) {
    const auto* motion = std::get_if<vellora::input::MouseMotionEvent>(&record);
    if (!motion) return;
    ++motions;
    // Summing |dx| per emitted event gives counts_per_event, which shows how many reported counts
    // each emitted motion event carries.
    counts += std::abs(motion->dx);
  });
  if (!thread) return state.SkipWithError("capture did not start");
  constexpr int kRecords = 3000;
  double seconds = 0;
  for (auto _ : state) {
    const auto begin = Clock::now();
    for (int i = 0; i < kRecords; ++i) {
      // Absolute deadlines at begin + (i + 1) ms keep one record per millisecond without lateness
      // adding up across the 3000 records.
      std::this_thread::sleep_until(begin + std::chrono::milliseconds(i + 1));
      // The direction flips every 200 records (i / 200 even moves +1, odd moves -1), so the
      // pointer goes back and forth.
      XTestFakeRelativeMotionEvent(injector, (i / 200) % 2 ? -1 : 1, 0, CurrentTime);
      XFlush(injector);
    }
    XSync(injector, False);
    std::this_thread::sleep_for(30ms);  // the last sums are flushed after 8 ms
    // The span includes the 30 ms tail, so records_per_s comes out a little under 1000: 3000 /
    // 3.03 s is about 990.
    seconds = std::chrono::duration<double>(Clock::now() - begin).count();
  }
  state.counters["records_per_s"] = kRecords / seconds;
  state.counters["motion_events_per_s"] = motions / seconds;
  // max(1, …) keeps the division defined when no motion event arrived.
  state.counters["counts_per_event"] = static_cast<double>(counts) / std::max(1, motions.load());
  thread.reset();
  XCloseDisplay(injector);
}
BENCHMARK(BM_MouseAt1000Hz)->Iterations(1)->Unit(benchmark::kMillisecond);

// CPU nanoseconds and times scheduled, from /proc/self/task/*/schedstat, of the thread named `name`.
std::pair<double, double> thread_cpu(const std::string& name) {
  DIR* tasks = opendir("/proc/self/task");
  std::pair<double, double> result{-1, -1};
  // Every task is checked and the last thread with a matching comm wins; {-1, -1} is returned when
  // none matches or the task folder cannot be opened.
  while (dirent* entry = tasks ? readdir(tasks) : nullptr) {
    const std::string dir = std::string("/proc/self/task/") + entry->d_name;
    std::string comm;
    std::getline(std::ifstream(dir + "/comm"), comm);
    if (comm != name) continue;
    double on_cpu = 0, waiting = 0, slices = 0;
    // schedstat holds nanoseconds on the CPU, nanoseconds waiting to run, and the number of times
    // the thread was scheduled; the second is read and dropped.
    std::ifstream(dir + "/schedstat") >> on_cpu >> waiting >> slices;
    result = {on_cpu, slices};
  }
  if (tasks) closedir(tasks);
  return result;
}

void idle(benchmark::State& state, bool with_pad) {
  vellora::input::testing::PrivateXvfb server;
  if (!server.ok()) return state.SkipWithError("no Xvfb");
  std::atomic<int> events{0};
  auto count = [&events](const vellora::input::InputEvent&) { ++events; };
  auto raw = start_raw(server.name(), count);
  std::promise<bool> started;
  auto pad_thread = std::make_unique<GamepadThread>(
      GamepadOptions{count, {}, [&started](bool ok) { started.set_value(ok); }});
  // Both capture threads must report a successful start before any measurement.
  if (!raw || !started.get_future().get()) return state.SkipWithError("capture did not start");
  int pad_index = -1;
  if (with_pad) {
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = "idle pad";
    // A negative index means the virtual pad was not attached; detaching is then skipped.
    pad_index = SDL_JoystickAttachVirtualEx(&desc);
  }
  const char* env = std::getenv("VELLORA_IDLE_SECONDS");
  // atof yields 0 for text that is not a number, which makes the idle window empty.
  const double seconds = env ? std::atof(env) : 60.0;
  std::this_thread::sleep_for(3s);  // settle: start-up, the pad's connection, and the pad going quiet
  const auto raw_before = thread_cpu("vask-raw-input");
  const auto pad_before = thread_cpu("vask-gamepad");
  // Events are counted only from after the settling sleep, so start-up and connection events are
  // excluded.
  const int events_before = events;
  // The single iteration is the idle window itself, spent asleep on this thread.
  for (auto _ : state) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  const auto raw_after = thread_cpu("vask-raw-input");
  const auto pad_after = thread_cpu("vask-gamepad");
  state.counters["seconds"] = seconds;
  // schedstat nanoseconds divided by 1e6 give milliseconds; the gamepad's scheduling count is then
  // reported per second, the raw thread's as a total.
  state.counters["raw_cpu_ms"] = (raw_after.first - raw_before.first) / 1e6;
  state.counters["raw_wakeups"] = raw_after.second - raw_before.second;
  state.counters["pad_cpu_ms"] = (pad_after.first - pad_before.first) / 1e6;
  state.counters["pad_wakeups_per_s"] = (pad_after.second - pad_before.second) / seconds;
  state.counters["events"] = events - events_before;
  if (pad_index >= 0) SDL_JoystickDetachVirtual(pad_index);
}
void BM_IdleCpu(benchmark::State& state) { idle(state, false); }
void BM_IdleCpuWithGamepad(benchmark::State& state) { idle(state, true); }
BENCHMARK(BM_IdleCpu)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdleCpuWithGamepad)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
