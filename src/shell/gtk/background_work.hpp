#pragma once
// Work that must not hold up the main loop (decompressing a large asset takes tens of milliseconds).
#include <functional>

namespace vellora::shell {

// Runs `work` on one of GLib's worker threads, then `done` in the main context of the calling
// thread (the main loop, when called from the main thread).
void run_in_background(std::function<void()> work, std::function<void()> done);

}  // namespace vellora::shell
