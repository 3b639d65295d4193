#pragma once
// Where the application keeps its files: needed at start-up by the single-instance guard (before
// any window) and by set-up.
#include <filesystem>
#include <map>
#include <string>

#include "common/expected.hpp"

namespace vellora {

inline constexpr const char* kAppIdentifier = "app.vellora.desktop";

// $XDG_DATA_HOME/app.vellora.desktop, or ~/.local/share/app.vellora.desktop. The same folder serves
// as configuration folder ("config.json", "mcp-token") and data folder ("account.bin", "models",
// "characters"). Fails when neither variable gives an absolute path.
Expected<std::filesystem::path> resolve_data_folder(const std::map<std::string, std::string>& environment);
Expected<std::filesystem::path> resolve_data_folder();  // from the process environment

}  // namespace vellora
