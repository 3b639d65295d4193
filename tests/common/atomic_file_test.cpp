#include "common/atomic_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using vellora::temporary_sibling;
using vellora::write_file_atomic;

namespace {

struct TempFolder {
  fs::path path;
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
  return info.st_mode & 07777;
}

}  // namespace

TEST(AtomicFile, TemporarySiblingReplacesTheExtension) {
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

TEST(AtomicFile, FailureNamesTheCauseAndLeavesTheTargetAlone) {
  TempFolder temp;
  // The folder path is a file.
  std::ofstream(temp.path / "blocker") << "x";
  auto blocked = write_file_atomic(temp.path / "blocker" / "config.json", "{}");
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error(), "Not a directory");

  // The target is a folder: the rename fails after the temporary file was written.
  fs::create_directory(temp.path / "config.json");
  auto refused = write_file_atomic(temp.path / "config.json", "{}");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Is a directory");
  EXPECT_TRUE(fs::is_directory(temp.path / "config.json"));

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
