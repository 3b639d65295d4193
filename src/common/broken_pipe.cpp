#include "common/broken_pipe.hpp"

#include <signal.h>

namespace vellora {

void ignore_broken_pipes() { signal(SIGPIPE, SIG_IGN); }

}  // namespace vellora
