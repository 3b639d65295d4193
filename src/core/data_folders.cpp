#include "core/data_folders.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/atomic_file.hpp"
#include "common/read_file.hpp"

namespace fs = std::filesystem;

namespace vellora::core {
namespace {

bool create_folders_owner_only(const fs::path& folder) {
  std::error_code error;
  if (fs::is_directory(folder, error)) return true;
  if (folder.has_parent_path() && folder.parent_path() != folder) create_folders_owner_only(folder.parent_path());
  if (::mkdir(folder.c_str(), 0700) == 0) return true;
  return fs::is_directory(folder, error);
}

// Copies one regular file owner-only, whatever the source's mode: the folder holds the sign-in, the
// settings and the MCP token. The copy is written whole under a temporary name and renamed over an
// existing file of that name. The source's link is not followed.
bool copy_file_owner_only(const fs::path& from, const fs::path& to) {
  auto opened = open_regular_file(from, Links::refuse);
  if (!opened) return false;
  const int in = opened->get();
  auto copied = write_file_atomic_with(
      to,
      [in](int out) -> Expected<void> {
        char buffer[1 << 16];
        for (;;) {
          const ssize_t n = ::read(in, buffer, sizeof buffer);
          if (n < 0 && errno == EINTR) continue;
          if (n < 0) return fail(std::strerror(errno));
          if (n == 0) return {};
          if (auto written = write_all(out, std::string_view(buffer, static_cast<std::size_t>(n))); !written)
            return written;
        }
      },
      0600);
  return copied.has_value();
}

}  // namespace

void migrate_data_folder(const fs::path& folder) {
  if (!folder.has_parent_path()) return;
  std::error_code error;
  if (fs::exists(folder, error) || error) return;  // present, or its state cannot be told
  const fs::path legacy = folder.parent_path() / kLegacyIdentifier;
  if (!fs::is_directory(legacy, error)) return;
  copy_dir_recursive(legacy, folder);
}

void copy_dir_recursive(const fs::path& source, const fs::path& target) {
  if (!create_folders_owner_only(target)) return;
  std::error_code error;
  fs::directory_iterator entries(source, error);
  if (error) return;
  for (auto it = fs::begin(entries); it != fs::end(entries); it.increment(error)) {
    if (error) break;
    const auto status = it->symlink_status(error);
    if (error) continue;
    const fs::path to = target / it->path().filename();
    if (fs::is_symlink(status)) continue;
    if (fs::is_directory(status)) {
      copy_dir_recursive(it->path(), to);
    } else if (fs::is_regular_file(status)) {
      copy_file_owner_only(it->path(), to);  // a failed copy leaves this file out
    }
  }
}

}  // namespace vellora::core
