#pragma once
// The painter draws pictures from packages anyone may have made: before it reads a byte it bounds
// what it can take (address space, CPU time, files) and what it can leave (no files, no core dumps),
// and it ends with the program that started it.
#include <sys/types.h>

namespace vellora::painter {

// Address space the painter may map: the largest job's pictures and drawings with room to spare.
inline constexpr unsigned long long kAddressSpaceBytes = 1ull << 30;
// A backstop only: the program that starts the painter ends it by its CPU time long before this.
inline constexpr unsigned kCpuSeconds = 60;
inline constexpr unsigned kOpenFiles = 64;

// Sets the limits and the parent-death signal; false when the parent `parent` has already gone
// (or a limit cannot be set), in which case the painter must not go on.
bool limit_self(pid_t parent);

}  // namespace vellora::painter
