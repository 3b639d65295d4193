#pragma once
// The CPU time a process has used, all its threads together, as the kernel counts it.
#include <sys/types.h>

#include <chrono>
#include <optional>

namespace vellora::drawing {

// User and system time of `pid` (also of one that has ended and not yet been reaped); nothing when it
// cannot be read.
std::optional<std::chrono::milliseconds> process_cpu_time(pid_t pid);

}  // namespace vellora::drawing
