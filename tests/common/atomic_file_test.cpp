/*
 * Tests writing a file through its temporary sibling and a rename: how the sibling is named, that
 * missing folders and the file come out owner-only, that old content and a leftover temporary file
 * are replaced, and that each failure reports errno's text, keeps the target and removes the
 * temporary file. move_aside is checked to skip a taken name. Each test works inside its own
 * TempFolder, deleted with everything in it when the test ends.
 */
#include "common/atomic_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;
using vellora::temporary_sibling;
using vellora::write_file_atomic;

namespace {

struct TempFolder {
  fs::path path;
  // mkdtemp fills in the XXXXXX of the pattern in place, which is why it gets the string's
  // writable buffer and its result becomes the path.
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "vellora-atomic-XXXXXX").string();
    path = ::mkdtemp(pattern.data());
  }
  ~TempFolder() { fs::remove_all(path); }
};

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

mode_t mode_of(const fs::path& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  // Masking with 07777 drops the file-type bits and keeps permissions plus setuid, setgid and
  // sticky, so a plain 0600 file compares equal to 0600u; the stat result is unchecked, and a
  // failed stat leaves info zeroed, giving 0.
  return info.st_mode & 07777;
}

}  // namespace

TEST(AtomicFile, TemporarySiblingReplacesTheExtension) {
  // Only the last extension is replaced ("a.b.c" gives "a.b.tmp"); a name without one, including
  // ".env" whose leading dot is no extension to std::filesystem, gets ".tmp" appended.
  const std::pair<const char*, const char*> cases[] = {
      {"/d/config.json", "/d/config.tmp"},   {"/d/mcp-token", "/d/mcp-token.tmp"},
      {"/d/account.bin", "/d/account.tmp"},  {"/d/a.b.c", "/d/a.b.tmp"},
      {"/d/.env", "/d/.env.tmp"},            {"plain", "plain.tmp"},
  };
  for (const auto& [target, expected] : cases) EXPECT_EQ(temporary_sibling(target), fs::path(expected)) << target;
}

TEST(AtomicFile, CreatesFoldersAndWritesOwnerOnly) {
  TempFolder temp;
  const auto target = temp.path / "new" / "deeper" / "config.json";
  ASSERT_TRUE(write_file_atomic(target, "{\n  \"a\": 1\n}"));
  EXPECT_EQ(read_file(target), "{\n  \"a\": 1\n}");
  EXPECT_EQ(mode_of(target), 0600u);
  // The folders created on the way are owner-only too.
  EXPECT_EQ(mode_of(temp.path / "new"), 0700u);
  EXPECT_FALSE(fs::exists(temporary_sibling(target)));
}

TEST(AtomicFile, ReplacesTheOldContentAndALeftoverTemporaryFile) {
  TempFolder temp;
  const auto target = temp.path / "mcp-token";
  std::ofstream(target) << "old content that is longer";
  std::ofstream(temporary_sibling(target)) << "leftover";
  ::chmod(temporary_sibling(target).c_str(), 0644);
  ASSERT_TRUE(write_file_atomic(target, "new"));
  EXPECT_EQ(read_file(target), "new");
  EXPECT_EQ(mode_of(target), 0600u);
  ASSERT_TRUE(write_file_atomic(target, std::string(3 << 20, 'x')));  // several write() calls
  EXPECT_EQ(fs::file_size(target), 3u << 20);
}

// Every failure names its cause, leaves the target as it was and takes its temporary file away: it
// may hold a secret that never took effect (a new MCP token that could not be saved).
TEST(AtomicFile, FailureNamesTheCauseLeavesTheTargetAloneAndRemovesTheTemporaryFile) {
  TempFolder temp;
  // The inner lambda captures a string_view; it is only given string literals, which outlive every
  // call.
  const auto write_text = [](std::string_view text) {
    return [text](const fs::path& target) { return write_file_atomic(target, text); };
  };
  struct Case {
    const char* name;
    std::function<fs::path(const fs::path& folder)> prepare;  // returns the target
    std::function<vellora::Expected<void>(const fs::path& target)> write;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"the folder path is a file",
       [](const fs::path& folder) {
         std::ofstream(folder / "blocker") << "x";
         return folder / "blocker" / "config.json";
       },
       write_text("{}"), "Not a directory"},
      {"the target is a folder: the rename fails after the temporary file was written",
       [](const fs::path& folder) {
         fs::create_directory(folder / "mcp-token");
         return folder / "mcp-token";
       },
       write_text("new token"), "Is a directory"},
      {"writing the content fails, over a leftover temporary file",
       [](const fs::path& folder) {
         std::ofstream(folder / "config.json") << "old";
         std::ofstream(folder / "config.tmp") << "leftover";
         return folder / "config.json";
       },
       [](const fs::path& target) {
         return vellora::write_file_atomic_with(target, [](int fd) -> vellora::Expected<void> {
           vellora::write_all(fd, "half of it");
           return vellora::fail("No space left on device");
         });
       },
       "No space left on device"},
  };
  for (const auto& c : cases) {
    const fs::path folder = temp.path / c.name;
    fs::create_directory(folder);
    const fs::path target = c.prepare(folder);
    // When the target is no regular file (a folder, or a path under a plain file) there is nothing
    // to compare, and the check below is skipped.
    const std::string before = fs::is_regular_file(target) ? read_file(target) : "";
    auto written = c.write(target);
    ASSERT_FALSE(written) << c.name;
    EXPECT_EQ(written.error(), c.error) << c.name;
    if (fs::is_regular_file(target)) {
      EXPECT_EQ(read_file(target), before) << c.name;
    }
    // symlink_status makes even a dangling link left at the temporary name count as present.
    EXPECT_FALSE(fs::exists(fs::symlink_status(temporary_sibling(target)))) << c.name;
  }
  // The rename onto a folder must not have removed or replaced that folder.
  EXPECT_TRUE(fs::is_directory(temp.path / cases[1].name / "mcp-token"));

  // A read-only folder: the temporary file cannot be created, the old file stays.
  if (::geteuid() != 0) {
    const auto folder = temp.path / "locked";
    fs::create_directory(folder);
    std::ofstream(folder / "config.json") << "old";
    ::chmod(folder.c_str(), 0500);
    auto denied = write_file_atomic(folder / "config.json", "new");
    ::chmod(folder.c_str(), 0700);
    ASSERT_FALSE(denied);
    EXPECT_EQ(denied.error(), "Permission denied");
    EXPECT_EQ(read_file(folder / "config.json"), "old");
  }
}

TEST(AtomicFile, MovingAsideNeverReplacesAFileAndAsksForAnotherName) {
  TempFolder temp;
  std::ofstream(temp.path / "config.json") << "mine";
  std::ofstream(temp.path / "taken.json") << "already there";
  std::vector<std::string> names = {"taken.json", "free.json"};
  std::size_t asked = 0;
  // Names are asked for in order; names.at throws on a third call, so the test also proves exactly
  // one retry after "taken.json".
  auto moved = vellora::move_aside(temp.path / "config.json", [&] { return names.at(asked++); });
  ASSERT_TRUE(moved) << moved.error();
  EXPECT_EQ(*moved, temp.path / "free.json");
  EXPECT_EQ(read_file(temp.path / "free.json"), "mine");
  EXPECT_EQ(read_file(temp.path / "taken.json"), "already there");
  EXPECT_FALSE(fs::exists(temp.path / "config.json"));
}
