#include "drawing/process_cpu.hpp"

#include <unistd.h>

#include <sstream>
#include <string>

#include "common/read_file.hpp"

namespace vellora::drawing {

std::optional<std::chrono::milliseconds> process_cpu_time(pid_t pid) {
  auto stat = read_file_at_most("/proc/" + std::to_string(pid) + "/stat", 4096);
  if (!stat) return std::nullopt;
  // The name in parentheses may hold spaces and parentheses itself: the fields follow its last ")".
  const auto name_end = stat->rfind(')');
  if (name_end == std::string::npos) return std::nullopt;
  std::istringstream fields(stat->substr(name_end + 1));
  std::string skipped;
  // Fields 3 to 13 (state … cmajflt), then utime and stime in clock ticks.
  for (int i = 3; i <= 13; ++i) fields >> skipped;
  unsigned long long user = 0, system = 0;
  if (!(fields >> user >> system)) return std::nullopt;
  static const long ticks = sysconf(_SC_CLK_TCK);
  return std::chrono::milliseconds((user + system) * 1000 / static_cast<unsigned long long>(ticks));
}

}  // namespace vellora::drawing
