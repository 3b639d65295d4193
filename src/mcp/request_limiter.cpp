/*
 * Refills the bucket lazily from the time since the previous call, capped at CAPACITY, and spends
 * one whole token per allowed request.
 */
#include "mcp/request_limiter.hpp"

#include <algorithm>

namespace vellora::mcp {

RequestLimiter::RequestLimiter(Clock clock) : clock_(std::move(clock)), refilled_at_(clock_()) {}

bool RequestLimiter::try_take() {
  const auto now = clock_();
  double elapsed = std::chrono::duration<double>(now - refilled_at_).count();
  if (elapsed < 0) elapsed = 0;  // a clock that went backwards refills nothing
  // After 0.5 s an empty bucket gains 15; after 2 s it is capped at 30.
  tokens_ = std::min(tokens_ + elapsed * REFILL_PER_SECOND, CAPACITY);
  refilled_at_ = now;
  if (tokens_ >= 1.0) {
    tokens_ -= 1.0;
    return true;
  }
  return false;
}

}  // namespace vellora::mcp
