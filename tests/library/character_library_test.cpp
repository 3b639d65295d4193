#include "library/character_library.hpp"

#include <fcntl.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <unistd.h>

#include "account/library_sync.hpp"
#include "account/account_test_support.hpp"
#include "named_pipe.hpp"
#include "wait_until.hpp"

namespace vellora::library {
namespace {

using account::testing::Emitted;
using account::testing::read_file;
using account::testing::TempFolder;
using account::testing::write_file;
namespace fs = std::filesystem;

constexpr const char* kNotACharacter = "That file is not a character package or a VRM model.";

class Library : public ::testing::Test {
 protected:
  Expected<void> import(std::string_view body, std::optional<std::string_view> id,
                        std::optional<std::string_view> name = std::nullopt, bool raw = true) {
    return import_character(*store, ImportRequest{raw, body, id, name}, emitted.sink());
  }
  account::Saved record() { return store->with_saved([](const account::Saved& saved) { return saved; }); }
  std::size_t events() { return emitted.events().size(); }

  TempFolder folder;
  std::shared_ptr<account::AccountStore> store = account::testing::make_store(folder.path);
  Emitted emitted;
};

// A body that waits in a file, as a large one spooled by the shell does: `head`, then zeros.
class SpooledFile {
 public:
  SpooledFile(const fs::path& path, const std::string& head, std::uint64_t size) {
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ::ftruncate(fd_, static_cast<off_t>(size));
    ::pwrite(fd_, head.data(), head.size(), 0);
  }
  ~SpooledFile() { ::close(fd_); }
  BodyFile body(std::uint64_t size) const { return {fd_, size}; }

 private:
  int fd_ = -1;
};

TEST_F(Library, ImportSniffsTheKindAndKeepsTheSizeLimitsExactly) {
  struct Case {
    std::string head;
    std::uint64_t size;  // beyond the head: zeros, from a file; 0: the head alone, in memory
    std::string id;
    const char* result;  // nullptr: accepted
    const char* kind;
  };
  const Case cases[] = {
      {"PK", 0, "my.fox", nullptr, "2d"},
      {"PKglTF", 0, "pk-then-gltf", nullptr, "2d"},
      {"glTF", 0, "tiny", nullptr, "3d"},
      {"glT", 0, "three", kNotACharacter, nullptr},
      {"", 0, "empty", kNotACharacter, nullptr},
      {"P", 0, "one", kNotACharacter, nullptr},
      {"\x89PNG", 0, "picture", kNotACharacter, nullptr},
      {"PK", kMaxPackageBytes, "pk-max", nullptr, "2d"},
      {"PK", kMaxPackageBytes + 1, "pk-over", "That file is too large.", nullptr},
      {"glTF", kMaxModelBytes, "gltf-max", nullptr, "3d"},
      {"glTF", kMaxModelBytes + 1, "gltf-over", "That file is too large.", nullptr},
      {"glT", 5000, "file-three", kNotACharacter, nullptr},
  };
  const SpooledFile head_pk(folder.path / "spool-pk", "PK", kMaxPackageBytes + 1);
  const SpooledFile head_gltf(folder.path / "spool-gltf", "glTF", kMaxModelBytes + 1);
  const SpooledFile head_glt(folder.path / "spool-glt", "glT", 5000);
  for (const auto& c : cases) {
    std::optional<BodyFile> file;
    if (c.size) file = (c.head == "PK" ? head_pk : c.head == "glTF" ? head_gltf : head_glt).body(c.size);
    auto done = import_character(*store, ImportRequest{true, c.head, c.id, "Name", file}, emitted.sink());
    EXPECT_EQ(done ? std::string() : done.error(), c.result ? c.result : "") << c.id;
    if (!c.result) {
      EXPECT_EQ(record().imported.at(c.id).kind, c.kind) << c.id;
      EXPECT_EQ(fs::file_size(imported_character_path(folder.path, c.id)), c.size ? c.size : c.head.size()) << c.id;
    } else {
      EXPECT_FALSE(fs::exists(imported_character_path(folder.path, c.id))) << c.id;
    }
  }
  std::string start(6, 'x');
  std::ifstream(imported_character_path(folder.path, "gltf-max"), std::ios::binary).read(start.data(), 6);
  EXPECT_EQ(start, std::string("glTF\0\0", 6));
  // The saved record holds them too; nothing but the imports sits in "characters".
  EXPECT_EQ(account::testing::saved_on_disk(folder.path), record());
  std::size_t files = 0;
  for (const auto& entry : fs::directory_iterator(folder.path / "characters")) {
    EXPECT_EQ(entry.path().extension(), ".vask");
    EXPECT_NE(entry.path().filename().string().front(), '.');
    ++files;
  }
  EXPECT_EQ(files, record().imported.size());
}

TEST_F(Library, ImportIdRules) {
  for (const std::string& id : std::vector<std::string>{"", ".hidden", "a/b", "ünï", std::string(65, 'a'), "a b", "x\x01"}) {
    EXPECT_EQ(import("PK", id).error(), kNotACharacter) << id;
  }
  EXPECT_EQ(import("PK", std::nullopt).error(), kNotACharacter);
  EXPECT_EQ(import("PK", "json-args", std::nullopt, false).error(), kNotACharacter);
  EXPECT_EQ(events(), 0u);
  EXPECT_TRUE(record().imported.empty());

  ASSERT_TRUE(import("PK", "A.b_c-1"));
  ASSERT_TRUE(import("PK", std::string(64, 'z')));
  ASSERT_TRUE(import("PK1", "my.Fox", "Upper"));
  ASSERT_TRUE(import("PK2", "my.fox", "Lower"));
  EXPECT_EQ(record().imported.at("my.Fox").name, "Upper");
  EXPECT_EQ(record().imported.at("my.fox").name, "Lower");
  EXPECT_EQ(*read_character(*store, "my.Fox"), "PK1");
  EXPECT_EQ(events(), 4u);
}

TEST_F(Library, NameHeaderDecodingAndCleaning) {
  const std::pair<std::optional<std::string>, std::string> cases[] = {
      {"Fox%20%26%20Friends", "Fox & Friends"},
      {"A+B", "A B"},
      {"a&b", "a"},
      {"C%C3%A1o%20nh%E1%BB%8F", "Cáo nhỏ"},
      {"bad%FFbyte", "bad\xEF\xBF\xBD" "byte"},
      {"50%", "50%"},
      {"Cáo", ""},  // raw bytes above 0x7E: as if absent
      {"tab\there", "tab here"},
      {std::string(80, 'x'), std::string(60, 'x')},
      {"%20%20two%20%20%20words%20%20", "two words"},
      {std::nullopt, ""},
  };
  for (const auto& [header, name] : cases) {
    ASSERT_TRUE(import("PK", "named", header ? std::optional<std::string_view>(*header) : std::nullopt));
    EXPECT_EQ(record().imported.at("named").name, name) << header.value_or("(none)");
  }
}

TEST_F(Library, TheTwoHundredLimitAndStoreIdsOnlyBlockNewIds) {
  store->with_saved([](account::Saved& saved) {
    for (int i = 0; i < 200; ++i) saved.imported["c" + std::to_string(i)] = {"old", "2d"};
    saved.models["product"] = {"Shop fox", "1", "vask.shop", "2d"};
  });
  EXPECT_EQ(import("PK", "c200").error(), "Remove an imported character before adding another.");
  EXPECT_EQ(import("PK", "vask.shop").error(), "A character from the store already uses that id.");
  EXPECT_EQ(events(), 0u);
  ASSERT_TRUE(import("glTF", "c7", "New"));
  EXPECT_EQ(record().imported.at("c7"), (account::Imported{"New", "3d"}));
  EXPECT_EQ(read_file(imported_character_path(folder.path, "c7")), "glTF");
  EXPECT_EQ(record().imported.size(), 200u);
}

TEST_F(Library, AFailedWriteLeavesRecordAndFilesAlone) {
  write_file(folder.path / "characters", "a file where the folder should be");
  auto done = import("PK", "my.fox");
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().rfind("Could not save the character: ", 0), 0u) << done.error();
  EXPECT_TRUE(record().imported.empty());
  EXPECT_EQ(events(), 0u);
}

TEST_F(Library, ListingOrderAndKinds) {
  ASSERT_TRUE(import("PK", "a", "Small a"));
  ASSERT_TRUE(import("glTF", "B", "Big B"));
  store->with_saved([](account::Saved& saved) {
    saved.models["zz-product"] = {"Zed", "1", "vask.zed", "3d"};
    saved.models["aa-product"] = {"Ay", "1", "vask.ay", "3D"};
    saved.imported["upper"] = {"Upper kind", "3D"};
  });
  EXPECT_EQ(list_characters(*store).dump(),
            R"([{"id":"B","name":"Big B","source":"installed","kind":"3d"},)"
            R"({"id":"a","name":"Small a","source":"installed","kind":"2d"},)"
            R"({"id":"upper","name":"Upper kind","source":"installed","kind":"2d"},)"
            R"({"id":"vask.ay","name":"Ay","source":"store","kind":"2d","product":"aa-product"},)"
            R"({"id":"vask.zed","name":"Zed","source":"store","kind":"3d","product":"zz-product"}])");
}

TEST_F(Library, ReadingFallsBackToTheBuiltInsOnlyForIdsThatAreNotOurs) {
  EXPECT_EQ(read_character(*store, "vask.miso").error(), "not-ours");
  EXPECT_EQ(read_character(*store, "../x").error(), "not-ours");
  EXPECT_EQ(read_character(*store, "").error(), "not-ours");

  // Under a built-in id, the import wins from then on.
  ASSERT_TRUE(import("PKmine", "vask.miso"));
  EXPECT_EQ(*read_character(*store, "vask.miso"), "PKmine");
  fs::remove(imported_character_path(folder.path, "vask.miso"));
  EXPECT_EQ(read_character(*store, "vask.miso").error(), "This character's file is missing.");

  // A library character is found by its package id, and wins over an import of that id.
  store->with_saved([](account::Saved& saved) { saved.models["prod"] = {"Fox", "1", "vask.miso", "2d"}; });
  write_file(account::model_file_path(folder.path, "prod"), "PKlibrary");
  EXPECT_EQ(*read_character(*store, "vask.miso"), "PKlibrary");
  fs::remove(account::model_file_path(folder.path, "prod"));
  EXPECT_EQ(read_character(*store, "vask.miso").error(), "This character needs to be downloaded again.");
  EXPECT_EQ(read_character(*store, "prod").error(), "not-ours");  // the product id is not a character id
}

TEST_F(Library, RemovingOnlyImportedCharacters) {
  store->with_saved([](account::Saved& saved) { saved.models["prod"] = {"Fox", "1", "vask.shop", "2d"}; });
  ASSERT_TRUE(import("PK", "my.fox"));
  ASSERT_TRUE(import("PK", "my.gone"));
  fs::remove(imported_character_path(folder.path, "my.gone"));
  const std::size_t before = events();

  for (const char* id : {"vask.shop", "prod", "vask.miso", "../my.fox", ""})
    EXPECT_EQ(remove_character(*store, id, emitted.sink()).error(), "Only imported characters can be removed here.") << id;
  EXPECT_EQ(events(), before);

  ASSERT_TRUE(remove_character(*store, "my.fox", emitted.sink()));
  EXPECT_FALSE(fs::exists(imported_character_path(folder.path, "my.fox")));
  ASSERT_TRUE(remove_character(*store, "my.gone", emitted.sink()));  // file already gone: fine
  EXPECT_EQ(events(), before + 2);
  EXPECT_TRUE(record().imported.empty());
  EXPECT_TRUE(account::testing::saved_on_disk(folder.path).imported.empty());
  EXPECT_EQ(emitted.events().back().first, "vask://account");
}

// A store as the start opens it, over a fake keyring; the saved record is read on the store's thread.
std::shared_ptr<account::AccountStore> open_store(const fs::path& folder,
                                                  const std::shared_ptr<account::testing::FakeSecrets::State>& keyring) {
  auto store = account::open_account_store(folder, account::HttpClientSettings{},
                                           account::make_key_source(std::make_unique<account::testing::FakeSecrets>(keyring), folder));
  if (!store) throw std::runtime_error(store.error());
  return *store;
}

// The same, once the saved record has been read.
std::shared_ptr<account::AccountStore> opened_store(const fs::path& folder,
                                                    const std::shared_ptr<account::testing::FakeSecrets::State>& keyring) {
  auto store = open_store(folder, keyring);
  EXPECT_TRUE(vellora::testing::wait_until([&] { return !store->reading_saved_record(); })) << "the record was never read";
  return store;
}

std::vector<std::string> listed_ids(account::AccountStore& store) {
  std::vector<std::string> ids;
  for (const auto& entry : list_characters(store)) ids.push_back(entry["id"]);
  return ids;
}

void move_key_files(const fs::path& from, const fs::path& to) {
  fs::create_directories(to);
  for (const auto& entry : fs::directory_iterator(from))
    if (entry.path().extension() == ".key") fs::rename(entry.path(), to / entry.path().filename());
}

// Imported characters survive a start on which the account's key cannot be had, in each way it goes
// missing: its key file removed and put back, or its keyring locked (the unlock declined) and later
// unlocked. A moved data folder finds its key by id and does not lose it at all.
TEST(LibraryWithoutItsKey, AStartWithoutTheKeyLosesNothingAndListsEverythingOnceItIsBack) {
  using account::testing::FakeSecrets;
  struct Case {
    const char* what;
    bool keyring;                      // the first start's key goes to a Secret Service
    void (*take_away)(const fs::path& folder, FakeSecrets::State& keyring);
    void (*bring_back)(const fs::path& folder, FakeSecrets::State& keyring);
  };
  const Case cases[] = {
      {"key file removed and restored", false,
       [](const fs::path& folder, FakeSecrets::State&) { move_key_files(folder, folder.parent_path() / "away"); },
       [](const fs::path& folder, FakeSecrets::State&) { move_key_files(folder.parent_path() / "away", folder); }},
      {"keyring locked, then unlocked", true,
       [](const fs::path&, FakeSecrets::State& keyring) { keyring.locked = true; },
       [](const fs::path&, FakeSecrets::State& keyring) { keyring.locked = false; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder parent;
    const fs::path folder = parent.path / "app.vellora.desktop";
    auto keyring = std::make_shared<FakeSecrets::State>();
    keyring->answers = c.keyring;
    auto start = [&] { return opened_store(folder, keyring); };
    Emitted emitted;
    auto import_into = [&](account::AccountStore& store, const char* id) {
      return import_character(store, ImportRequest{true, "PK", id, id}, emitted.sink()).has_value();
    };
    auto listed = [](account::AccountStore& store) { return listed_ids(store); };

    {
      auto store = start();
      for (const char* id : {"my.a", "my.b", "my.c"}) ASSERT_TRUE(import_into(*store, id));
    }
    if (!c.keyring) {
      const auto key_files = std::count_if(fs::directory_iterator(folder), fs::directory_iterator(),
                                           [](const auto& entry) { return entry.path().extension() == ".key"; });
      ASSERT_EQ(key_files, 1);
    }
    const std::string first_record = read_file(folder / "account.bin");
    c.take_away(folder, *keyring);
    {
      ::testing::internal::CaptureStderr();
      {
        auto store = start();
        EXPECT_TRUE(listed(*store).empty());
        ASSERT_TRUE(import_into(*store, "my.d"));
        EXPECT_EQ(listed(*store), (std::vector<std::string>{"my.d"}));
      }  // the first save waits for its new key, made off the record's lock; done once the store is gone
      const std::string errors = ::testing::internal::GetCapturedStderr();
      EXPECT_NE(errors.find("vask: the saved account could not be opened (its key is not available)"), std::string::npos)
          << errors;
      EXPECT_NE(errors.find("vask: the saved account that could not be opened is kept as account.unopened-"),
                std::string::npos)
          << errors;
    }
    // The first record is kept byte for byte, under another name.
    std::vector<fs::path> aside;
    for (const auto& entry : fs::directory_iterator(folder))
      if (entry.path().filename().string().starts_with("account.unopened-")) aside.push_back(entry.path());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(read_file(aside[0]), first_record);

    c.bring_back(folder, *keyring);
    const std::vector<std::string> all = {"my.a", "my.b", "my.c", "my.d"};
    {
      auto store = start();
      EXPECT_EQ(listed(*store), all);
      for (const auto& id : all) EXPECT_TRUE(read_character(*store, id)) << id;
    }
    EXPECT_FALSE(fs::exists(aside[0]));
    EXPECT_EQ(listed(*start()), all);  // the merged record was saved
  }

  // A moved data folder: the key is found by the id its record names.
  TempFolder parent;
  auto keyring = std::make_shared<FakeSecrets::State>();
  auto start_in = [&](const fs::path& folder) { return opened_store(folder, keyring); };
  Emitted emitted;
  ASSERT_TRUE(import_character(*start_in(parent.path / "old"), ImportRequest{true, "PK", "my.a", "A"}, emitted.sink()));
  fs::rename(parent.path / "old", parent.path / "new");
  EXPECT_EQ(list_characters(*start_in(parent.path / "new")).size(), 1u);
}

// A data folder whose account key a fake keyring keeps.
class LibraryWhileTheKeyringWaits : public ::testing::Test {
 protected:
  bool import_into(account::AccountStore& store, const char* id, const char* body) {
    return import_character(store, ImportRequest{true, body, id, id}, emitted.sink()).has_value();
  }

  TempFolder parent;
  const fs::path folder = parent.path / "app.vellora.desktop";
  std::shared_ptr<account::testing::FakeSecrets::State> keyring = std::make_shared<account::testing::FakeSecrets::State>();
  Emitted emitted;
};

// The start never waits for the keyring: with its unlock prompt open and unanswered, the store opens
// at once and says it waits; the chosen character still shows from its file; an import meanwhile is
// kept and never written over the saved record. Once the prompt is answered, the saved characters come
// back beside the new one, the record on disk holds them all, and the listener hears of it.
TEST_F(LibraryWhileTheKeyringWaits, TheStoreOpensAtOnceAndTakesTheRecordInWhenItsKeyArrives) {
  {
    auto store = opened_store(folder, keyring);
    ASSERT_TRUE(import_into(*store, "my.a", "PK a") && import_into(*store, "my.b", "PK b"));
  }  // the first key goes into the keyring and the record is saved before the store goes
  ASSERT_EQ(keyring->stores, 1);
  const std::string saved_before = read_file(folder / "account.bin");

  keyring->prompt_open = true;
  std::shared_ptr<account::AccountStore> store;
  auto opening = std::async(std::launch::async, [&] { store = open_store(folder, keyring); });
  const bool opened_at_once = opening.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  if (!opened_at_once) keyring->answer_prompt();  // frees the waiting start, so the test ends
  opening.get();
  ASSERT_TRUE(opened_at_once) << "opening the store waited for the keyring's prompt";
  ASSERT_TRUE(vellora::testing::wait_until([&] { return keyring->prompt_waiting(); })) << "the keyring was never asked";

  EXPECT_TRUE(store->reading_saved_record());
  EXPECT_EQ(account::account_info(*store).value("waitingForKeyring", false), true);
  EXPECT_TRUE(list_characters(*store).empty());
  EXPECT_EQ(read_character(*store, "my.a").value_or(""), "PK a");
  std::atomic<int> heard = 0;
  store->when_saved_record_read([&heard] { ++heard; });
  ASSERT_TRUE(import_into(*store, "my.c", "PK c"));
  take_in_unrecorded_characters(*store);  // the unread record may list them: nothing is taken in
  EXPECT_EQ(listed_ids(*store), (std::vector<std::string>{"my.c"}));
  EXPECT_EQ(read_file(folder / "account.bin"), saved_before);

  keyring->answer_prompt();
  ASSERT_TRUE(vellora::testing::wait_until([&] { return heard == 1; })) << "the listener never heard the record was read";
  const std::vector<std::string> all = {"my.a", "my.b", "my.c"};
  EXPECT_EQ(listed_ids(*store), all);
  EXPECT_FALSE(account::account_info(*store).contains("waitingForKeyring"));
  for (const auto& path : {"characters/my.a.vask", "characters/my.b.vask", "characters/my.c.vask"})
    EXPECT_TRUE(fs::exists(folder / path)) << path;
  store.reset();
  EXPECT_EQ(listed_ids(*opened_store(folder, keyring)), all) << "the merged record was not saved";
  EXPECT_EQ(keyring->stores, 1) << "a second key was made";
}

// An import killed after its file took its place and before its record was saved (or one whose saving
// still waited for the account's key when the program ended) leaves a file that nothing lists. It is
// taken in under its id once every saved record has been read and opened, never while one that may
// list it is unread or waits for its key (a damaged one never opens, so it waits for nothing); only
// what an import could have written, as far as an import would be taken. Everything else under "characters" stays as it is.
TEST_F(LibraryWhileTheKeyringWaits, AnUnrecordedImportIsListedOnceEverySavedRecordIsRead) {
  {
    auto store = opened_store(folder, keyring);
    ASSERT_TRUE(import_into(*store, "my.kept", "PK"));
    store->with_saved([&](account::Saved& saved) {
      saved.models["prod"] = {"Shop", "1", "my.shop", "2d"};
      account::save_account(*store, saved);
    });
  }
  const fs::path characters = folder / "characters";
  const std::pair<const char*, const char*> files[] = {
      {"my.orphan.vask", "PK\3\4"}, {"vrm.hero-0badf00d.vask", "glTF"}, {"my.shop.vask", "PK"},
      {"my.odd.vask", "XY"},         {"My Fox.vask", "PK"},              {"notes.txt", "PK"},
  };
  for (const auto& [name, content] : files) write_file(characters / name, content);
  fs::create_directory(characters / "my.folder.vask");
  fs::create_symlink(characters / "my.orphan.vask", characters / "my.link.vask");
  ASSERT_TRUE(vellora::testing::make_named_pipe(characters / "my.pipe.vask"));
  auto take_in = [&](account::AccountStore& store) {
    ::testing::internal::CaptureStderr();
    const bool ended = vellora::testing::finishes_without_a_writer({characters / "my.pipe.vask"},
                                                                  [&] { take_in_unrecorded_characters(store); });
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(ended) << "it waited for a writer to a named pipe";
    return said;
  };

  // The record's key cannot be had (the keyring stays locked): it may list the files.
  keyring->locked = true;
  ::testing::internal::CaptureStderr();
  auto locked_out = opened_store(folder, keyring);
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(take_in(*locked_out), "");
  EXPECT_TRUE(list_characters(*locked_out).empty());
  locked_out.reset();
  keyring->locked = false;

  // A damaged set-aside record (its key at hand, its seal broken) never opens and lists nothing: it is
  // kept, and stops nothing.
  std::string damaged = read_file(folder / "account.bin");
  damaged.back() ^= 1;
  write_file(folder / "account.unopened-0123456789abcdef.bin", damaged);
  ::testing::internal::CaptureStderr();
  auto store = opened_store(folder, keyring);
  ::testing::internal::GetCapturedStderr();
  const std::string said = take_in(*store);
  const Json expected = Json::parse(R"([
    {"id": "my.kept", "name": "my.kept", "source": "installed", "kind": "2d"},
    {"id": "my.orphan", "name": "my.orphan", "source": "installed", "kind": "2d"},
    {"id": "vrm.hero-0badf00d", "name": "vrm.hero-0badf00d", "source": "installed", "kind": "3d"},
    {"id": "my.shop", "name": "Shop", "source": "store", "kind": "2d", "product": "prod"}])");
  EXPECT_EQ(list_characters(*store), expected);
  EXPECT_NE(said.find("characters/my.orphan.vask is listed again"), std::string::npos) << said;
  for (const auto& [name, content] : files) EXPECT_EQ(read_file(characters / name), content) << name;
  EXPECT_TRUE(fs::is_symlink(characters / "my.link.vask"));
  EXPECT_TRUE(fs::is_fifo(characters / "my.pipe.vask"));
  EXPECT_EQ(read_file(folder / "account.unopened-0123456789abcdef.bin"), damaged);
  store.reset();
  EXPECT_EQ(list_characters(*opened_store(folder, keyring)), expected) << "the record was not saved";
}

}  // namespace
}  // namespace vellora::library
