#include "common/read_file.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "named_pipe.hpp"
#include "test_files.hpp"

namespace vellora {
namespace {

namespace fs = std::filesystem;
using testing::finishes_without_a_writer;

// Only a regular file is read; anything else under the name is refused at once, whether the name is
// followed or must not be a link: a named pipe without a writer, a folder, a device, a link.
TEST(ReadFile, OnlyRegularFilesAreReadAndNothingElseIsWaitedFor) {
  testing::TempFolder folder("vellora-read");
  const fs::path pipe = folder.path / "pipe", file = folder.path / "file", device = folder.path / "device";
  ASSERT_TRUE(testing::make_named_pipe(pipe));
  testing::write_file(file, "content");
  fs::create_directory(folder.path / "folder");
  fs::create_symlink("/dev/null", device);
  fs::create_symlink(file, folder.path / "link");
  fs::create_symlink(pipe, folder.path / "link-to-pipe");
  const std::string link_refused = std::strerror(ELOOP), missing = std::strerror(ENOENT);

  struct Case {
    const char* name;
    Links links;
    const char* expected;  // the content, or the error
    bool read;
  };
  const Case cases[] = {
      {"file", Links::follow, "content", true},           {"file", Links::refuse, "content", true},
      {"link", Links::follow, "content", true},           {"link", Links::refuse, link_refused.c_str(), false},
      {"pipe", Links::follow, kNotARegularFile, false},   {"pipe", Links::refuse, kNotARegularFile, false},
      {"link-to-pipe", Links::follow, kNotARegularFile, false},
      {"folder", Links::follow, kNotARegularFile, false}, {"device", Links::follow, kNotARegularFile, false},
      {"device", Links::refuse, link_refused.c_str(), false},
      {"missing", Links::follow, missing.c_str(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.links == Links::follow ? ", links followed" : ", links refused"));
    std::optional<Expected<std::string>> read;
    ASSERT_TRUE(finishes_without_a_writer({pipe}, [&] { read = read_file_at_most(folder.path / c.name, 100, c.links); }))
        << "it waited for a writer to the named pipe";
    ASSERT_EQ(read->has_value(), c.read) << (read->has_value() ? **read : read->error());
    EXPECT_EQ(c.read ? **read : read->error(), c.expected);
  }
  EXPECT_EQ(*read_file_at_most(file, 3), "con");
}

}  // namespace
}  // namespace vellora
