#pragma once
// Reading a file whole through a close-on-exec descriptor (std::ifstream cannot ask for one).
#include <cstddef>
#include <filesystem>
#include <string>

#include "common/expected.hpp"

namespace vellora {

// The first `limit` bytes of the file, or all of it when it is shorter; callers that refuse larger
// files ask for one byte more than they accept. The error is the system's text.
Expected<std::string> read_file_at_most(const std::filesystem::path& path, std::size_t limit);

// The same from a descriptor the caller opened (and closes), read from where it stands.
Expected<std::string> read_descriptor_at_most(int fd, std::size_t limit);

}  // namespace vellora
