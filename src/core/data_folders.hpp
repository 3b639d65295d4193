#pragma once
// Where the application keeps its files, and the one-time copy of the folder of older versions.
#include <filesystem>

#include "common/data_folder.hpp"

namespace vellora::core {

using vellora::kAppIdentifier;
using vellora::resolve_data_folder;
inline constexpr const char* kLegacyIdentifier = "app.vask.desktop";

// When `folder` does not exist and "app.vask.desktop" beside it is a folder (links followed),
// copies that folder's tree into `folder`. Failures are ignored; the legacy folder stays.
void migrate_data_folder(const std::filesystem::path& folder);

// Copies the tree as far as it can: target folders are created and regular files copied owner-only
// (0700 and 0600, as the program makes its own), over existing ones; symbolic links, unreadable
// entries and failed copies are skipped.
void copy_dir_recursive(const std::filesystem::path& source, const std::filesystem::path& target);

}  // namespace vellora::core
