#include "common/atomic_file.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "common/file_descriptor.hpp"

namespace vellora {
namespace {

Unexpected<std::string> system_error(int code) { return fail(std::strerror(code)); }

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
  // A leftover temporary file keeps its old mode through O_CREAT; set ours.
  if (::fchmod(file.get(), mode) != 0) return system_error(errno);
  if (auto written = write(file.get()); !written) return written;
  if (::fsync(file.get()) != 0) return system_error(errno);
  if (::close(file.release()) != 0) return system_error(errno);

  if (::rename(temporary.c_str(), target.c_str()) != 0) return system_error(errno);
  sync_folder(folder);
  return {};
}

}  // namespace vellora
