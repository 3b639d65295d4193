#pragma once
// The files our writers make on the way to a character file, and their removal when a killed run
// left them behind. An import is staged in ".import-<16 hex digits>.vask" under "characters" (a
// name no id can take: ids never begin with "."), written through its temporary ".import-….tmp";
// a library download is staged in "models/<16 hex digits>.tmp" before it takes its own name.
#include <filesystem>

namespace vellora::library {

// A new staging file for an import, beside the characters.
std::filesystem::path staging_path(const std::filesystem::path& data_dir);

// Removes the staging and temporary files above from "characters" and "models" (only regular files
// with exactly those names: a user's file is never touched). Run at start, before any import or
// download can be under way; failures are ignored.
void remove_leftover_files(const std::filesystem::path& data_dir);

}  // namespace vellora::library
