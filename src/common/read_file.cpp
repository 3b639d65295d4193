#include "common/read_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vellora {

Expected<FileDescriptor> open_regular_file(const std::filesystem::path& path, Links links) {
  struct stat info {};
  const int looked = links == Links::follow ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info);
  if (looked != 0) return fail(std::strerror(errno));
  if (links == Links::refuse && S_ISLNK(info.st_mode)) return fail(std::strerror(ELOOP));
  if (!S_ISREG(info.st_mode)) return fail(kNotARegularFile);
  // Something else may take the name between the look and the open: O_NONBLOCK keeps the open from
  // waiting for a pipe's writer, and the descriptor is looked at again.
  const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | (links == Links::refuse ? O_NOFOLLOW : 0);
  FileDescriptor file(::open(path.c_str(), flags));
  if (file.get() < 0) return fail(std::strerror(errno));
  if (::fstat(file.get(), &info) != 0) return fail(std::strerror(errno));
  if (!S_ISREG(info.st_mode)) return fail(kNotARegularFile);
  // Reads of a regular file wait for the disk as usual.
  if (const int status = ::fcntl(file.get(), F_GETFL); status >= 0) ::fcntl(file.get(), F_SETFL, status & ~O_NONBLOCK);
  return file;
}

Expected<std::string> read_file_at_most(const std::filesystem::path& path, std::size_t limit, Links links) {
  auto file = open_regular_file(path, links);
  if (!file) return fail(file.error());
  return read_descriptor_at_most(file->get(), limit);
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
