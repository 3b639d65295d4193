#pragma once
// Collects emitted JSON lines from any thread and lets a test wait for them.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "input/emit.hpp"
#include "wait_until.hpp"

namespace vellora::input::testing {

class Recorder {
 public:
  Emitter emitter() {
    return [this](InputEvent record) {
      {
        std::lock_guard lock(mutex_);
        lines_.push_back(to_json(record));
        arrivals_.push_back(std::chrono::steady_clock::now());
      }
      changed_.notify_all();
    };
  }
  std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  // Waits until `done(lines)` holds, at most `limit` (a failure limit); returns what arrived.
  template <class Done>
  std::vector<std::string> wait_until(Done done, std::chrono::steady_clock::duration limit = vellora::testing::kWaitLimit) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, limit, [&] { return done(std::as_const(lines_)); });
    return lines_;
  }
  // Waits until at least `count` lines arrived; returns what arrived.
  std::vector<std::string> wait_for(std::size_t count) {
    return wait_until([count](const std::vector<std::string>& lines) { return lines.size() >= count; });
  }
  // When the line with this index was emitted.
  std::chrono::steady_clock::time_point arrival(std::size_t index) const {
    std::lock_guard lock(mutex_);
    return arrivals_.at(index);
  }
  void clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
    arrivals_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> lines_;
  std::vector<std::chrono::steady_clock::time_point> arrivals_;
};

}  // namespace vellora::input::testing
