/*
 * Sliding-window reload limit: stamps older than the window drop out before each new reload
 * counts.
 */
#include "shell/reload_budget.hpp"

namespace vellora::shell {

bool ReloadBudget::take(Clock::time_point now) {
  while (!taken_.empty() && now - taken_.front() >= window_) taken_.pop_front();
  if (taken_.size() >= reloads_) return false;
  taken_.push_back(now);
  return true;
}

}  // namespace vellora::shell
