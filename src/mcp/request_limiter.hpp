#pragma once
// One token bucket shared by every route and client of a server: 30 requests, refilled at 30 a second.
#include <chrono>
#include <functional>

namespace vellora::mcp {

class RequestLimiter {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  static constexpr double CAPACITY = 30.0;
  static constexpr double REFILL_PER_SECOND = 30.0;

  // The clock is injectable for tests and benchmarks; the bucket starts full at the clock's "now".
  explicit RequestLimiter(Clock clock = [] { return std::chrono::steady_clock::now(); });

  // Refills for the time passed, then takes one request if one is available. Not locked.
  bool try_take();

  double tokens() const { return tokens_; }

 private:
  Clock clock_;
  double tokens_ = CAPACITY;
  std::chrono::steady_clock::time_point refilled_at_;
};

}  // namespace vellora::mcp
