#include "account/account_record.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "account/account_file.hpp"

namespace vellora::account {
namespace {

Saved sample() {
  Saved saved;
  saved.email = "Ánh@example.test";
  saved.session = "tok\"en";
  saved.models["fox-1"] = {"Fox", "3", "vask.fox", "2d"};
  saved.models["B"] = {"Bee", "1", "vask.bee", "3d"};
  saved.imported["my.fox"] = {"Cáo nhỏ", "3d"};
  saved.imported["A"] = {"a", "2d"};
  return saved;
}

TEST(AccountRecord, WritesCompactJsonInTheFixedOrderAndReadsItBack) {
  const std::string text = account_record_json(sample());
  EXPECT_EQ(text,
            R"({"email":"Ánh@example.test","session":"tok\"en","models":{"B":{"title":"Bee","version":"1","packageId":"vask.bee","kind":"3d"},)"
            R"("fox-1":{"title":"Fox","version":"3","packageId":"vask.fox","kind":"2d"}},)"
            R"("imported":{"A":{"name":"a","kind":"2d"},"my.fox":{"name":"Cáo nhỏ","kind":"3d"}}})");
  auto back = parse_account_record(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, sample());
  EXPECT_EQ(account_record_json(Saved{}), R"({"email":"","session":"","models":{},"imported":{}})");
}

TEST(AccountRecord, ReadingRules) {
  const OwnedModel fox{"Fox", "1", "vask.fox", ""};
  struct Case {
    std::string text;
    bool ok;
    std::size_t models, imported;
  };
  const Case cases[] = {
      // Order free, extra keys ignored, missing parts empty, "kind" optional.
      {R"({"imported":{},"session":"s","extra":[1],"email":"e"})", true, 0, 0},
      {R"({})", true, 0, 0},
      {R"({"models":{"fox":{"packageId":"vask.fox","version":"1","title":"Fox"}}})", true, 1, 0},
      {R"({"imported":{"a":{"name":"A"}}})", true, 0, 1},
      // A required field missing, a wrong type, not an object, syntax: the whole record is refused.
      {R"({"models":{"fox":{"title":"Fox","version":"1"}}})", false, 0, 0},
      {R"({"imported":{"a":{"kind":"2d"}}})", false, 0, 0},
      {R"({"email":5})", false, 0, 0},
      {R"({"models":[]})", false, 0, 0},
      {R"({"models":{"fox":"x"}})", false, 0, 0},
      {R"({"models":{"fox":{"title":"Fox","version":1,"packageId":"p"}}})", false, 0, 0},
      {R"([])", false, 0, 0},
      {R"({"email":"e")", false, 0, 0},
      {"", false, 0, 0},
      // A field given twice, in the record or in one entry, is refused; an id given twice keeps its
      // later entry; an unknown key given twice is ignored like any unknown key.
      {R"({"email":"a","email":"b"})", false, 0, 0},
      {R"({"models":{"fox":{"title":"A","title":"B","version":"1","packageId":"p"}}})", false, 0, 0},
      {R"({"imported":{"a":{"name":"A","kind":"2d","kind":"3d"}}})", false, 0, 0},
      {R"({"imported":{"a":{"name":"first"},"a":{"name":"later"}}})", true, 0, 1},
      {R"({"x":1,"x":2,"imported":{"a":{"name":"A","y":1,"y":2}}})", true, 0, 1},
      // An entry whose id breaks the id rule is dropped alone; the rest is kept.
      {R"({"models":{"../x":{"title":"T","version":"1","packageId":"p"},"ok":{"title":"T","version":"1","packageId":"p"}}})", true, 1, 0},
      {R"({"models":{"ok":{"title":"T","version":"1","packageId":"a/b"},"ok2":{"title":"T","version":"1","packageId":"p"}}})", true, 1, 0},
      {R"({"imported":{".hidden":{"name":"A"},"a/b":{"name":"A"},"":{"name":"A"},"ok":{"name":"A"}}})", true, 0, 1},
      // Nesting past the limit, up to the file's size cap: refused where the limit is passed.
      {std::string(kMaxAccountFileBytes, '['), false, 0, 0},
  };
  for (const auto& c : cases) {
    auto parsed = parse_account_record(c.text);
    const std::string shown = c.text.substr(0, 200);
    EXPECT_EQ(parsed.has_value(), c.ok) << shown;
    if (!parsed || !c.ok) continue;
    EXPECT_EQ(parsed->models.size(), c.models) << shown;
    EXPECT_EQ(parsed->imported.size(), c.imported) << shown;
  }
  auto later = parse_account_record(R"({"imported":{"a":{"name":"first"},"a":{"name":"later"}}})");
  EXPECT_EQ(later->imported.at("a").name, "later");
  auto kept = parse_account_record(R"({"models":{"fox":{"packageId":"vask.fox","version":"1","title":"Fox"}}})");
  EXPECT_EQ(kept->models.at("fox"), fox);
}

TEST(AccountRecord, NestingDeeperThanTheLimitIsRefused) {
  auto nested = [](int depth) {
    return R"({"extra":)" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}";
  };
  EXPECT_TRUE(parse_account_record(nested(64)));
  EXPECT_FALSE(parse_account_record(nested(65)));
}

TEST(AccountRecord, ALargeDeepFileIsRefusedWithoutBuildingIt) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address space limit below cannot hold the sanitizer's shadow memory";
#else
  // A file of the largest size read, all "[": the reader stops at the limit, so it needs little
  // memory beyond the text. Reading it whole would need gigabytes and fail under the limit.
  const std::string text(kMaxAccountFileBytes, '[');
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    rlimit limit{};
    ::getrlimit(RLIMIT_AS, &limit);
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    statm >> pages;
    limit.rlim_cur = pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)) + (256u << 20);
    ::setrlimit(RLIMIT_AS, &limit);
    try {
      ::_exit(parse_account_record(text) ? 1 : 0);
    } catch (...) {
      ::_exit(2);
    }
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
#endif
}

TEST(AccountRecord, IdRule) {
  for (const char* id : {"a", "A.b_c-1", "my.fox", "0", "-x", "_"}) EXPECT_TRUE(is_valid_model_id(id)) << id;
  for (const std::string& id : std::vector<std::string>{"", ".hidden", "a/b", "ünï", "a b", "..", std::string(65, 'a')})
    EXPECT_FALSE(is_valid_model_id(id)) << id;
  EXPECT_TRUE(is_valid_model_id(std::string(64, 'a')));
}

}  // namespace
}  // namespace vellora::account
