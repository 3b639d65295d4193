#pragma once
// Tests wait for the condition they check, never for a fixed time. The limit only ends a wait that
// would never succeed, so it is generous: a busy machine may take many times longer than a quiet one.
#include <chrono>
#include <thread>

namespace vellora::testing {

inline constexpr std::chrono::seconds kWaitLimit{30};

// Polls `done` until it holds or `limit` has passed; whether it held.
template <class Done>
bool wait_until(Done&& done, std::chrono::steady_clock::duration limit = kWaitLimit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace vellora::testing
