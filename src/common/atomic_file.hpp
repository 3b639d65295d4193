#pragma once
// Crash-safe whole-file write: the content goes to a sibling temporary file, which is flushed to the
// disk and renamed over the target, so the target always holds either its old or its new content.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>

#include "common/expected.hpp"

namespace vellora {

// The sibling used while writing `target`: its extension replaced by "tmp" ("config.json" ->
// "config.tmp"); a name without extension gets ".tmp" appended ("mcp-token" -> "mcp-token.tmp",
// ".env" -> ".env.tmp").
std::filesystem::path temporary_sibling(const std::filesystem::path& target);

// Writes `content` as the new content of `target`. Missing parent folders are created (mode 0700).
// The file gets `mode` (owner-only by default). The temporary file is fsynced before the rename and
// the folder after it. On failure the target is untouched, the error names the cause (the system's
// error text), and the temporary file is removed again.
// Not locked: callers that may write the same file from two threads serialise the calls.
Expected<void> write_file_atomic(const std::filesystem::path& target, std::string_view content,
                                 mode_t mode = 0600);

// The same, with the content written by `write` into the open temporary file (for content that is
// not in memory, such as a large body copied from another file).
Expected<void> write_file_atomic_with(const std::filesystem::path& target,
                                      const std::function<Expected<void>(int fd)>& write, mode_t mode = 0600);

// Moves `file` to the name `new_name()` gives, in the same folder, never over an existing file: a
// name that is taken asks for another (a few times). The new path, or the system's error text.
Expected<std::filesystem::path> move_aside(const std::filesystem::path& file,
                                           const std::function<std::string()>& new_name);

// Writes all of `content` to `fd`, carrying on after interruptions.
Expected<void> write_all(int fd, std::string_view content);

// Makes a rename in `folder` durable (fsync of the folder); a file system that refuses is no error.
void sync_folder(const std::filesystem::path& folder);

}  // namespace vellora
