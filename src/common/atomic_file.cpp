#include "common/atomic_file.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "common/file_descriptor.hpp"

namespace vellora {
namespace {

Unexpected<std::string> system_error(int code) { return fail(std::strerror(code)); }

// Removes the file when the scope ends unless keep() was called.
class RemovedUnlessKept {
 public:
  explicit RemovedUnlessKept(std::filesystem::path path) : path_(std::move(path)) {}
  RemovedUnlessKept(const RemovedUnlessKept&) = delete;
  RemovedUnlessKept& operator=(const RemovedUnlessKept&) = delete;
  ~RemovedUnlessKept() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  void keep() { path_.clear(); }

 private:
  std::filesystem::path path_;
};

Expected<void> create_parent_folders(const std::filesystem::path& folder) {
  if (folder.empty()) return {};
  std::error_code error;
  if (std::filesystem::is_directory(folder, error)) return {};
  create_parent_folders(folder.parent_path());  // an error shows up at mkdir below
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return system_error(errno);
  if (!std::filesystem::is_directory(folder, error)) return system_error(ENOTDIR);
  return {};
}

}  // namespace

Expected<void> write_all(int fd, std::string_view content) {
  while (!content.empty()) {
    ssize_t written = ::write(fd, content.data(), content.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return system_error(errno);
    }
    if (written == 0) return fail("failed to write whole buffer");
    content.remove_prefix(static_cast<size_t>(written));
  }
  return {};
}

// Makes the rename itself durable. Some file systems refuse fsync on a folder; that is not a
// failure of the write, which has already replaced the target.
void sync_folder(const std::filesystem::path& folder) {
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

std::filesystem::path temporary_sibling(const std::filesystem::path& target) {
  const std::string name = target.filename().string();
  const auto dot = name.rfind('.');
  std::string stem = name;
  if (dot != std::string::npos && dot != 0 && name != "..") stem = name.substr(0, dot);
  return target.parent_path() / (stem + ".tmp");
}

Expected<std::filesystem::path> move_aside(const std::filesystem::path& file,
                                           const std::function<std::string()>& new_name) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    const auto to = file.parent_path() / new_name();
    if (::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return to;
    if (errno == EEXIST) continue;
    // A file system without the no-replace flag: a hard link is refused over an existing name too.
    if (errno != EINVAL && errno != ENOSYS) return system_error(errno);
    if (::link(file.c_str(), to.c_str()) == 0) {
      ::unlink(file.c_str());
      return to;
    }
    if (errno != EEXIST) return system_error(errno);
  }
  return system_error(EEXIST);
}

Expected<void> write_file_atomic(const std::filesystem::path& target, std::string_view content,
                                 mode_t mode) {
  return write_file_atomic_with(target, [content](int fd) { return write_all(fd, content); }, mode);
}

Expected<void> write_file_atomic_with(const std::filesystem::path& target,
                                      const std::function<Expected<void>(int fd)>& write, mode_t mode) {
  const auto folder = target.parent_path();
  if (auto made = create_parent_folders(folder); !made) return made;

  const auto temporary = temporary_sibling(target);
  FileDescriptor file(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode));
  if (file.get() < 0) return system_error(errno);
  // From here on the temporary file is ours: a failure removes it, since it may hold a secret that
  // never took effect (a new MCP token that could not be saved).
  RemovedUnlessKept unused(temporary);
  // A leftover temporary file keeps its old mode through O_CREAT; set ours.
  if (::fchmod(file.get(), mode) != 0) return system_error(errno);
  if (auto written = write(file.get()); !written) return written;
  if (::fsync(file.get()) != 0) return system_error(errno);
  if (::close(file.release()) != 0) return system_error(errno);

  if (::rename(temporary.c_str(), target.c_str()) != 0) return system_error(errno);
  unused.keep();
  sync_folder(folder);
  return {};
}

}  // namespace vellora
