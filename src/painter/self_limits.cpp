#include "painter/self_limits.hpp"

#include <malloc.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>

#if defined(__SANITIZE_ADDRESS__)
#define VELLORA_PAINTER_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELLORA_PAINTER_SANITIZED 1
#endif
#endif

namespace vellora::painter {
namespace {

// Lowers a limit to soft and hard, keeping a lower one set by whoever started us.
bool limit(int resource, rlim_t soft, rlim_t hard) {
  rlimit value{};
  if (getrlimit(resource, &value) != 0) return false;
  value.rlim_max = std::min(value.rlim_max, hard);
  value.rlim_cur = std::min(value.rlim_max, soft);
  return setrlimit(resource, &value) == 0;
}

}  // namespace

bool limit_self(pid_t parent) {
  // Ends with the thread that started it; a parent gone before this line leaves it to init.
  if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) return false;
  // Whatever the starting program blocked or ignored: SIGXCPU must end the painter.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  signal(SIGXCPU, SIG_DFL);
  signal(SIGPIPE, SIG_DFL);
  // No file may grow: a write to a file (standard error redirected to one) fails instead of ending us.
  signal(SIGXFSZ, SIG_IGN);
  // Each malloc arena reserves 64 MiB of address space; one arena keeps the bound for the pictures.
  mallopt(M_ARENA_MAX, 1);
  close_range(3, ~0u, 0);
  bool limited = limit(RLIMIT_CPU, kCpuSeconds, kCpuSeconds + 1) && limit(RLIMIT_FSIZE, 0, 0) &&
                 limit(RLIMIT_CORE, 0, 0) && limit(RLIMIT_NOFILE, kOpenFiles, kOpenFiles);
#if !defined(VELLORA_PAINTER_SANITIZED)
  // AddressSanitizer maps terabytes of shadow memory: a sanitized painter runs without this bound.
  limited = limited && limit(RLIMIT_AS, kAddressSpaceBytes, kAddressSpaceBytes);
#endif
  return limited;
}

}  // namespace vellora::painter
