#include "common/read_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/file_descriptor.hpp"

namespace vellora {

Expected<std::string> read_file_at_most(const std::filesystem::path& path, std::size_t limit) {
  const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) return fail(std::strerror(errno));
  return read_descriptor_at_most(file.get(), limit);
}

Expected<std::string> read_descriptor_at_most(int fd, std::size_t limit) {
  struct stat info {};
  std::string bytes;
  // The size is only a first guess: the file may grow or shrink while it is read.
  if (::fstat(fd, &info) == 0 && info.st_size > 0)
    bytes.reserve(std::min(static_cast<std::size_t>(info.st_size), limit));
  constexpr std::size_t kChunk = 1 << 20;
  while (bytes.size() < limit) {
    const std::size_t at = bytes.size();
    bytes.resize(at + std::min(kChunk, limit - at));
    const ssize_t n = ::read(fd, bytes.data() + at, bytes.size() - at);
    if (n < 0 && errno == EINTR) {
      bytes.resize(at);
      continue;
    }
    if (n < 0) return fail(std::strerror(errno));
    bytes.resize(at + static_cast<std::size_t>(n));
    if (n == 0) break;
  }
  return bytes;
}

}  // namespace vellora
