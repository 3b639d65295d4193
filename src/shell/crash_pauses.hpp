#pragma once
// How long a page whose web process ended by itself waits before it is loaded again. A page that
// crashes at every start would otherwise take a core and memory for good, starting again and again;
// one given up would leave its window frozen until the program restarts. So it is never given up:
// the pause doubles with each crash in a row, from a second to at most a minute, and a page that has
// stayed up a while starts counting afresh.
#include <chrono>

namespace vellora::shell {

class CrashPauses {
 public:
  static constexpr std::chrono::milliseconds kFirst{1000};
  static constexpr std::chrono::milliseconds kLongest{60000};
  // How long a page is up (loaded, and answering where it is watched) before its crashes are forgotten.
  static constexpr std::chrono::milliseconds kStayedUp{60000};

  // The page's web process ended by itself: the pause before loading the page again.
  std::chrono::milliseconds crashed();
  // The page has stayed up a while: the next crash counts as a first one.
  void stayed_up() { in_a_row_ = 0; }
  int in_a_row() const { return in_a_row_; }

 private:
  int in_a_row_ = 0;
};

}  // namespace vellora::shell
