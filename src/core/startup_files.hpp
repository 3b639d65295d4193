#pragma once
// The files read once at start: "config.json" and "mcp-token". Unusable files give defaults in
// memory and are left as they are on disk (except the token file, which gets a new token; an unusable
// "config.json" is moved aside by the first save).
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace vellora::core {

struct LoadedSettings {
  nlohmann::ordered_json values = nlohmann::ordered_json::object();
  std::string unusable;  // why a "config.json" that is there could not be used; "" when it loaded or is missing
};

// The members of "config.json" in file order; an empty object when the file is missing, unreadable,
// larger than SETTINGS_MAX_BYTES (never read beyond one byte more), not one JSON value, nested too
// deeply (MAX_JSON_DEPTH) or not an object. A file that is there but unusable is said on standard
// error; the file itself is left as it is.
LoadedSettings load_settings(const std::filesystem::path& config_file);

// A usable token read from the file: trimmed of white space, exactly 64 ASCII hexadecimal digits.
bool is_valid_token(std::string_view token);

// The token in "mcp-token" when it holds a valid one (used as read, after trimming; the file is read
// only up to a few kilobytes, and a longer one holds no valid token); otherwise a
// new token, written to the file owner-only (a failed write is ignored: the token serves this run).
std::string load_mcp_token(const std::filesystem::path& token_file);

// Removes leading and trailing Unicode white space; false when `text` is not valid UTF-8.
bool trim_utf8_whitespace(std::string_view text, std::string_view& trimmed);

}  // namespace vellora::core
