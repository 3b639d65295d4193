/*
 * Holds a request body in memory until one more piece would pass the limit. At that point it
 * copies the held bytes into an unlinked file and writes every later piece there. finish hands the
 * file over as a shared SpooledBody that reads it back with pread. If no file can be made, the
 * spool folder is cleared and the body stays in memory to the end.
 */
#include "shell/request_body.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace vellora::shell {
namespace {

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t written = ::write(fd, data.data(), data.size());
    if (written < 0 && errno == EINTR) continue;
    // A write of zero bytes would make this loop spin for ever, so it fails the same way an error
    // does.
    if (written <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// An unnamed file in `folder` (O_TMPFILE), or a named one unlinked at once where that is not
// supported; -1 when neither can be made.
int unnamed_file(const std::string& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  ::chmod(folder.c_str(), 0700);
  // O_TMPFILE needs kernel and filesystem support. Where open refuses it, mkostemp makes a named
  // file and unlinks it at once, so only the descriptor keeps the file alive.
  int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  std::string pattern = folder + "/body-XXXXXX";
  fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd >= 0) ::unlink(pattern.c_str());
  return fd;
}

}  // namespace

SpooledBody::~SpooledBody() {
  if (fd_ >= 0) ::close(fd_);
}

std::string SpooledBody::read(std::uint64_t offset, std::size_t count) const {
  std::string out(count, '\0');
  std::size_t got = 0;
  while (got < count) {
    const ssize_t n = ::pread(fd_, out.data() + got, count - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return {};
    // End of file comes before `count` bytes, and the string is cut to the bytes that were read.
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  out.resize(got);
  return out;
}

BodyCollector::BodyCollector(std::string spool_dir, std::size_t memory_limit)
    : spool_dir_(std::move(spool_dir)), memory_limit_(memory_limit) {}

BodyCollector::~BodyCollector() {
  if (fd_ >= 0) ::close(fd_);
}

Expected<void> BodyCollector::append(std::string_view piece) {
  // Example: limit 1000 with 900 bytes held and a 200-byte piece gives 1100 > 1000, so the 900
  // bytes go to the file first and the piece follows them.
  if (fd_ < 0 && !spool_dir_.empty() && memory_.size() + piece.size() > memory_limit_) {
    fd_ = unnamed_file(spool_dir_);
    if (fd_ >= 0) {
      if (!write_all(fd_, memory_)) return fail(std::string("could not spool the request: ") + std::strerror(errno));
      spooled_ = memory_.size();
      // Swapping with an empty string gives the memory back; clear() would keep its capacity.
      std::string().swap(memory_);
    } else {
      spool_dir_.clear();  // no file to be had: the body stays in memory
    }
  }
  if (fd_ < 0) {
    memory_.append(piece);
    return {};
  }
  if (!write_all(fd_, piece)) return fail(std::string("could not spool the request: ") + std::strerror(errno));
  spooled_ += piece.size();
  return {};
}

std::shared_ptr<const SpooledBody> BodyCollector::finish(std::string& memory) {
  memory = std::move(memory_);
  if (fd_ < 0) return nullptr;
  // exchange leaves fd_ at -1, so only the SpooledBody closes the file and the collector's
  // destructor does not.
  return std::make_shared<const SpooledBody>(std::exchange(fd_, -1), spooled_);
}

}  // namespace vellora::shell
