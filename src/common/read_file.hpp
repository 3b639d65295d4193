#pragma once
// Reading a file whole through a close-on-exec descriptor (std::ifstream cannot ask for one). Only
// regular files are read: a named pipe would hold open() until a writer came, and a device may never
// end, so anything else under the name is refused without waiting.
#include <cstddef>
#include <filesystem>
#include <string>

#include "common/expected.hpp"
#include "common/file_descriptor.hpp"

namespace vellora {

enum class Links {
  follow,  // a symbolic link leads to the file it names
  refuse,  // a symbolic link under the name is refused (the system's "Too many levels of symbolic links")
};

// The text a file that is not a regular file (a folder, named pipe, device or socket) is refused with.
inline constexpr const char* kNotARegularFile = "it is not a regular file";

// The file opened for reading, close-on-exec. Never waits: what the name leads to is looked at before
// it is opened, so a named pipe is never opened at all (its writer would see a reader come and go),
// and the open itself does not block should a pipe have taken the name meanwhile. The error is the
// system's text or kNotARegularFile.
Expected<FileDescriptor> open_regular_file(const std::filesystem::path& path, Links links = Links::follow);

// The first `limit` bytes of the regular file, or all of it when it is shorter; callers that refuse
// larger files ask for one byte more than they accept. The error is that of open_regular_file or the
// system's text of a failed read.
Expected<std::string> read_file_at_most(const std::filesystem::path& path, std::size_t limit,
                                        Links links = Links::follow);

// The same from a descriptor the caller opened (and closes), read from where it stands.
Expected<std::string> read_descriptor_at_most(int fd, std::size_t limit);

}  // namespace vellora
