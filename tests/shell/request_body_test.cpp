#include "shell/request_body.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>

#include "test_files.hpp"
#include <fstream>

namespace vellora::shell {
namespace {

namespace fs = std::filesystem;

using vellora::testing::TempFolder;

std::string collect(BodyCollector& collector, const std::vector<std::string>& pieces, std::shared_ptr<const SpooledBody>& spooled) {
  for (const auto& piece : pieces) EXPECT_TRUE(collector.append(piece));
  std::string memory;
  spooled = collector.finish(memory);
  return memory;
}

TEST(RequestBody, SmallBodiesStayInMemoryLargeOnesGoToAnUnnamedFile) {
  TempFolder folder;
  const fs::path spool = folder.path / "spool";
  std::shared_ptr<const SpooledBody> spooled;

  BodyCollector small(spool.string(), 10);
  EXPECT_EQ(collect(small, {"abc", "defghij"}, spooled), "abcdefghij");  // exactly the limit
  EXPECT_FALSE(spooled);

  BodyCollector large(spool.string(), 10);
  EXPECT_EQ(collect(large, {"abcdef", "ghijk", "lmn"}, spooled), "");
  ASSERT_TRUE(spooled);
  EXPECT_EQ(spooled->size(), 14u);
  EXPECT_EQ(spooled->read(0, 100), "abcdefghijklmn");
  EXPECT_EQ(spooled->read(10, 2), "kl");
  // The file has no name: nothing is left in the spool folder, which only its owner may enter.
  EXPECT_TRUE(fs::is_empty(spool));
  struct stat info{};
  ::stat(spool.c_str(), &info);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST(RequestBody, WithoutASpoolFolderTheBodyStaysInMemory) {
  TempFolder folder;
  std::shared_ptr<const SpooledBody> spooled;
  BodyCollector none("", 4);
  EXPECT_EQ(collect(none, {"abcdef"}, spooled), "abcdef");
  EXPECT_FALSE(spooled);

  // A spool folder that cannot be made (a file stands where its parent should be).
  std::ofstream(folder.path / "file") << "x";
  BodyCollector refused((folder.path / "file" / "spool").string(), 4);
  EXPECT_EQ(collect(refused, {"abc", "def"}, spooled), "abcdef");
  EXPECT_FALSE(spooled);
}

}  // namespace
}  // namespace vellora::shell
