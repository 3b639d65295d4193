#pragma once
// WebKit runs each page in a web process of its own, a child of ours. Such a process ends by itself
// once we are gone, but only when its page lets it: a script that never stops keeps it running (and
// growing) for good. At exit we end them ourselves.
#include <chrono>

namespace vellora::shell {

// Ends every WebKit web process that is a child of this process: each is asked to end (SIGTERM) and
// killed when it has not ended within `grace`. Other children (the network process, programs the
// opener started) are left alone.
void end_web_processes(std::chrono::milliseconds grace);

}  // namespace vellora::shell
