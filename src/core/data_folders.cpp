#include "core/data_folders.hpp"

#include <sys/stat.h>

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
      std::error_code copy_error;
      fs::copy_file(it->path(), to, fs::copy_options::overwrite_existing, copy_error);
    }
  }
}

}  // namespace vellora::core
