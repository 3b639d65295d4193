#pragma once
// Where the application keeps its files, and the one-time copy of the folder of older versions.
#include <filesystem>
#include <map>
#include <string>

#include "common/expected.hpp"

namespace vellora::core {

inline constexpr const char* kAppIdentifier = "app.vellora.desktop";
inline constexpr const char* kLegacyIdentifier = "app.vask.desktop";

// $XDG_DATA_HOME/app.vellora.desktop, or ~/.local/share/app.vellora.desktop. The same folder serves
// as configuration folder ("config.json", "mcp-token") and data folder ("account.bin", "models",
// "characters"). Fails when neither variable gives an absolute path.
Expected<std::filesystem::path> resolve_data_folder(const std::map<std::string, std::string>& environment);
Expected<std::filesystem::path> resolve_data_folder();  // from the process environment

// When `folder` does not exist and "app.vask.desktop" beside it is a folder (links followed),
// copies that folder's tree into `folder`. Failures are ignored; the legacy folder stays.
void migrate_data_folder(const std::filesystem::path& folder);

// Copies the tree as far as it can: target folders are created (owner-only), regular files copied
// over existing ones, symbolic links skipped, unreadable entries and failed copies skipped.
void copy_dir_recursive(const std::filesystem::path& source, const std::filesystem::path& target);

}  // namespace vellora::core
