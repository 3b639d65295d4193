// vellora-painter: draws the part pictures of one job (picture_job.hpp) read from standard input and
// writes each drawing to standard output as soon as it is done. The back end starts it for every job
// and ends it when a picture takes too much CPU time; its own limits (self_limits.hpp) bound the rest.
//   vellora-painter [PARENT-PID]
#include <errno.h>
#include <unistd.h>

#include <cstdlib>
#include <new>
#include <string>

#include "painter/exit_codes.hpp"
#include "painter/picture.hpp"
#include "painter/picture_job.hpp"
#include "painter/self_limits.hpp"

namespace {

using namespace vellora::painter;

bool read_all(int fd, std::string& out, std::size_t limit) {
  char buffer[65536];
  for (;;) {
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got == 0) return true;
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (out.size() + std::size_t(got) > limit) return false;
    out.append(buffer, std::size_t(got));
  }
}

void write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t put = write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    // The back end stopped reading: nobody wants the rest.
    if (put <= 0) std::_Exit(0);
    bytes.remove_prefix(std::size_t(put));
  }
}

int draw(std::string_view job) {
  auto pictures = read_job(job);
  if (!pictures) return kBadJob;
  for (const auto& picture : *pictures) {
    auto opened = open_picture(picture.kind, picture.bytes);
    write_all(std::string(1, char(opened ? kDrawn : kNotReadable)));
    if (!opened) continue;
    for (const auto& size : picture.sizes) {
      Surface drawn = opened->draw(size.width, size.height);
      if (!drawn) return kOutOfMemory;
      write_rgba(drawn.get(), write_all);
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const pid_t parent = argc > 1 ? pid_t(std::atoll(argv[1])) : getppid();
  if (!limit_self(parent)) return kParentGone;
  try {
    std::string job;
    if (!read_all(STDIN_FILENO, job, JobLimits{}.job_bytes)) return kBadJob;
    return draw(job);
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  } catch (const NotDrawable&) {
    return kNotDrawable;
  }
}
