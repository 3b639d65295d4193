/*
 * Doubles kFirst once per earlier crash in the row and stops at kLongest, so the fourth crash in a
 * row waits 8000 ms.
 */
#include "shell/crash_pauses.hpp"

#include <algorithm>

namespace vellora::shell {

std::chrono::milliseconds CrashPauses::crashed() {
  ++in_a_row_;
  std::chrono::milliseconds pause = kFirst;
  for (int crash = 1; crash < in_a_row_ && pause < kLongest; ++crash) pause *= 2;
  return std::min(pause, kLongest);
}

}  // namespace vellora::shell
