#pragma once
// Named pipes in place of files, for code that must never wait on one. The code runs on a thread of
// its own; should it wait in open() for a writer (or in read() for bytes), the test keeps opening each
// pipe for writing and closing it again, so the code ends and the test fails, saying so, instead of
// hanging.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <vector>

namespace vellora::testing {

inline bool make_named_pipe(const std::filesystem::path& path) { return ::mkfifo(path.c_str(), 0600) == 0; }

// Runs `work`; true when it finished while no writer had come to the pipes.
template <class Work>
bool finishes_without_a_writer(const std::vector<std::filesystem::path>& pipes, Work&& work,
                               std::chrono::seconds limit = std::chrono::seconds(30)) {
  auto done = std::async(std::launch::async, std::forward<Work>(work));
  if (done.wait_for(limit) == std::future_status::ready) {
    done.get();
    return true;
  }
  // Each pipe may be waited on again after a writer came and went: writers keep coming until it ends.
  do {
    for (const auto& pipe : pipes) {
      const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) ::close(fd);
    }
  } while (done.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready);
  done.get();
  return false;
}

}  // namespace vellora::testing
