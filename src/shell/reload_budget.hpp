#pragma once
// How often a page whose web process keeps ending is loaded again: a page that crashes at every
// start would otherwise restart for ever, each time taking a core and memory while it loads.
#include <chrono>
#include <cstddef>
#include <deque>

namespace vellora::shell {

class ReloadBudget {
 public:
  using Clock = std::chrono::steady_clock;

  explicit ReloadBudget(std::size_t reloads = 3, Clock::duration window = std::chrono::minutes(1))
      : reloads_(reloads), window_(window) {}

  // True when the page may be loaded again at `now` (the reload is counted); false once it has been
  // loaded again `reloads` times within the last `window`.
  bool take(Clock::time_point now);

 private:
  std::size_t reloads_;
  Clock::duration window_;
  std::deque<Clock::time_point> taken_;  // the reloads within the window, oldest first
};

}  // namespace vellora::shell
