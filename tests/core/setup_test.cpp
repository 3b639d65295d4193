/*
 * Tests start-up: setup and start resolve the data folder and copy the older folder under share
 * once, owner-only and without symlinks. They also remove what a killed import or download left
 * behind and load config.json and mcp-token without waiting on named pipes or endless devices. The
 * settings window is opened depending on openSettingsOnStart, after the avatar page has loaded or
 * a wait has passed. Also covered are how an unusable config is kept aside before the first save,
 * fatal tray and HTTP client failures, data-folder resolution from the environment and the input
 * threads' names. Each test works in the CoreFixture's temporary folders.
 */
#include "core/setup.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/data_folders.hpp"
#include "core/settings_limits.hpp"
#include "core/startup_files.hpp"
#include "core_fixture.hpp"
#include "named_pipe.hpp"

namespace vellora::core::testing {
namespace {

class Setup : public CoreFixture {};

// Returns only the permission bits. If stat fails, info stays zeroed, so a missing path reads as
// 0.
mode_t mode_of(const fs::path& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_mode & 0777;
}

TEST_F(Setup, FirstStartOnAnEmptyMachine) {
  auto core = start();
  ASSERT_TRUE(core);
  EXPECT_EQ(invoke(core, "get_config").data, "{}");
  const std::string token = read_file(folder() / "mcp-token");
  EXPECT_TRUE(is_valid_token(token));
  // A token generated here uses only lower-case hex digits.
  EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(mode_of(folder()), 0700u);
  EXPECT_EQ(mode_of(folder() / "mcp-token"), 0600u);
  // A first start writes only the token; config.json is created by the first save.
  EXPECT_FALSE(fs::exists(config_file()));  // nothing written but the token
  // With no openSettingsOnStart stored, the settings window opens on first start.
  EXPECT_TRUE(shell.has_window("settings"));
  EXPECT_EQ(neighbours->settings_opened, 1);
  EXPECT_EQ(neighbours->update_checks, 1);
  EXPECT_EQ(neighbours->live_settings.size(), 1u);
  // Without a stored language the tray starts with the Vietnamese labels, and click-through starts
  // checked.
  EXPECT_EQ(shell.tray()->items[0].label, "Cài đặt…");
  EXPECT_TRUE(shell.tray()->items[1].checked);
  // Start-up creates nothing in the older location; it is only ever read.
  EXPECT_FALSE(fs::exists(temp.path / "share" / "app.vask.desktop"));
}

TEST_F(Setup, LegacyFolderIsCopiedOnceAndLeftInPlace) {
  const fs::path legacy = temp.path / "share" / "app.vask.desktop";
  const std::string token(64, 'A');
  write_file(legacy / "config.json", R"({"language": "en", "openSettingsOnStart": false})");
  write_file(legacy / "mcp-token", token);
  write_file(legacy / "account.bin", "sealed");
  write_file(legacy / "characters" / "my.cat" / "model.vrm", "glb");
  // A file link and a folder link are placed in the older folder to check that links are not
  // carried over.
  fs::create_symlink(legacy / "account.bin", legacy / "link");
  fs::create_directory_symlink(legacy / "characters", legacy / "linked-folder");

  auto core = start();
  EXPECT_EQ(read_file(folder() / "account.bin"), "sealed");
  EXPECT_EQ(read_file(folder() / "characters" / "my.cat" / "model.vrm"), "glb");
  EXPECT_EQ(read_file(folder() / "mcp-token"), token);  // a valid upper-case token is kept as read
  // symlink_status is used so that even a dangling link left in the new folder would be found.
  EXPECT_FALSE(fs::exists(fs::symlink_status(folder() / "link")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(folder() / "linked-folder")));
  EXPECT_TRUE(fs::is_directory(legacy));
  // The copied config sets language "en" and openSettingsOnStart false, so the tray is in English
  // and no settings window opens.
  EXPECT_EQ(shell.tray()->items[0].label, "Settings…");
  EXPECT_FALSE(shell.has_window("settings"));

  // The folder exists now: a later start copies nothing, even into an emptied folder.
  fs::remove(folder() / "account.bin");
  // The new folder already exists, so migration copies nothing even though account.bin is missing
  // from it.
  migrate_data_folder(folder());
  EXPECT_FALSE(fs::exists(folder() / "account.bin"));
}

TEST_F(Setup, LegacyFilesAreCopiedOwnerOnlyWhateverTheirMode) {
  const fs::path legacy = temp.path / "share" / "app.vask.desktop";
  struct Case {
    fs::path name;
    mode_t legacy_mode;
  };
  const Case cases[] = {
      {"config.json", 0644}, {"mcp-token", 0644},          {"account.bin", 0666},
      {"account.key", 0640}, {"characters/my.cat.vask", 0755}, {"models/fox.vask", 0444},
  };
  for (const auto& c : cases) {
    write_file(legacy / c.name, "content of " + c.name.string());
    // Loose (0644, 0666, 0640), executable (0755) and read-only (0444) modes are set, so the copy
    // is shown to end at 0600 from any of them.
    fs::permissions(legacy / c.name, static_cast<fs::perms>(c.legacy_mode));
  }
  fs::permissions(legacy / "characters", static_cast<fs::perms>(0755));

  migrate_data_folder(folder());
  for (const auto& c : cases) {
    EXPECT_EQ(read_file(folder() / c.name), "content of " + c.name.string()) << c.name;
    EXPECT_EQ(mode_of(folder() / c.name), 0600u) << c.name;
  }
  // The empty name checks the data folder itself; the folder and the created subfolders end at
  // 0700.
  for (const char* sub : {"", "characters", "models"}) EXPECT_EQ(mode_of(folder() / sub), 0700u) << sub;
}

TEST_F(Setup, WhatAKilledImportOrDownloadLeftIsRemovedAtStart) {
  const std::string staged = ".import-0123456789abcdef";
  // Only exact names go: ".import-" with 16 hex digits ending in .tmp or .vask under characters,
  // and a download's .tmp such as models/fox-1.tmp. Shorter hex, another suffix, a hidden .tmp in
  // models and config.tmp stay.
  const std::pair<fs::path, bool> files[] = {  // path, removed
      {"characters/" + staged + ".tmp", true},   // the import's file, cut off mid-write
      {"characters/" + staged + ".vask", true},  // written, not yet in place
      {"models/fox-1.tmp", true},                // a download, cut off mid-write
      {"characters/my.fox.vask", false},
      {"characters/notes.tmp", false},
      {"characters/.import-012345.tmp", false},
      {"models/fox-1.vaskx", false},
      {"models/.hidden.tmp", false},
      {"config.tmp", false},
  };
  for (const auto& [path, removed] : files) write_file(folder() / path, "bytes");
  // The link name is ".import-0123456789abcdee.tmp", which fits the staged pattern, but because it
  // is a link and not a regular file it must survive.
  fs::create_symlink(folder() / "characters/my.fox.vask", folder() / "characters" / (staged.substr(0, 23) + "e.tmp"));

  ASSERT_TRUE(start());
  for (const auto& [path, removed] : files) EXPECT_EQ(fs::exists(folder() / path), !removed) << path;
  EXPECT_TRUE(fs::is_symlink(folder() / "characters" / (staged.substr(0, 23) + "e.tmp"))) << "only files of ours go";
}

TEST_F(Setup, LegacyPathThatIsAFileIsNotCopied) {
  // A regular file sits where the older folder would be, so nothing is copied.
  write_file(temp.path / "share" / "app.vask.desktop", "not a folder");
  migrate_data_folder(folder());
  // No new folder is created either when there was nothing to copy.
  EXPECT_FALSE(fs::exists(folder()));
}

TEST_F(Setup, UnusableConfigGivesAnEmptyDocumentAndIsLeftAlone) {
  // The compact framing {"v": ""} is 9 bytes, so this text is exactly SETTINGS_MAX_BYTES long.
  const std::string exact = R"({"v": ")" + std::string(SETTINGS_MAX_BYTES - 9, 'x') + R"("})";
  ASSERT_EQ(exact.size(), SETTINGS_MAX_BYTES);
  // The object counts as one level, so nested(64) holds 63 arrays inside "a", and nested(65) is
  // one level past the limit.
  const auto nested = [](std::size_t levels) {  // an object holding arrays: `levels` levels in all
    return R"({"a": )" + std::string(levels - 1, '[') + std::string(levels - 1, ']') + "}";
  };
  // Each pair is the file content and whether it loads. A single trailing space on the exact-size
  // text pushes it one byte over and makes it unusable. Trailing whitespace within the limit is
  // accepted. Non-object JSON, trailing content and invalid bytes are refused.
  const std::pair<std::string, bool> cases[] = {
      {"", false},        {"{", false},        {"[1, 2]", false}, {"\"text\"", false}, {"42", false},
      {"true", false},    {"null", false},     {"{} {}", false},  {"{\"a\": 1} x", false}, {"\xff\xfe{}", false},
      {exact, true},      {exact + " ", false}, {"{\"a\": 1}\n\t ", true},
      // Nested deeper than the JSON limit, even well under the size limit: unusable.
      {nested(64), true}, {nested(65), false},  {nested(100000), false},
  };
  for (const auto& [content, loads] : cases) {
    write_file(config_file(), content);
    const auto loaded = load_settings(config_file());
    // Whatever the file holds, the values are an object, so callers can always merge into them.
    EXPECT_TRUE(loaded.values.is_object());
    EXPECT_EQ(!loaded.values.empty(), loads) << content.substr(0, 40);
    // A file that does not load gives a non-empty reason, and a loaded one gives none.
    EXPECT_EQ(loaded.unusable.empty(), loads) << content.substr(0, 40);
    // Loading never rewrites the file, even when its content is refused.
    EXPECT_EQ(read_file(config_file()), content);
  }
  fs::remove(config_file());
  EXPECT_EQ(load_settings(config_file()).values, Json::object());
  EXPECT_EQ(load_settings(config_file()).unusable, "") << "a missing file is nothing to keep";
  // A device without end is not read at all.
  fs::create_symlink("/dev/zero", config_file());
  EXPECT_EQ(load_settings(config_file()).values, Json::object());
  EXPECT_EQ(load_settings(config_file()).unusable, "it is not a regular file");
  fs::remove(config_file());
}

// A named pipe under a name read at start never holds the start up waiting for a writer: the settings
// start empty, the token file becomes a token file again, and the first save keeps the pipe as it is
// under another name (moved, never replaced nor read).
TEST_F(Setup, NamedPipesInPlaceOfTheStartFilesNeverHoldUpTheStart) {
  fs::create_directories(folder());
  const fs::path token_file = folder() / "mcp-token";
  // Both files read at start are replaced by FIFOs before the core starts.
  ASSERT_TRUE(vellora::testing::make_named_pipe(config_file()));
  ASSERT_TRUE(vellora::testing::make_named_pipe(token_file));
  std::shared_ptr<Core> core;
  ::testing::internal::CaptureStderr();
  // start runs under finishes_without_a_writer, which is given both pipe paths. A false result is
  // reported below as the start waiting for a writer.
  const bool started = vellora::testing::finishes_without_a_writer({config_file(), token_file}, [&] { core = start(); });
  const std::string said = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(started) << "the start waited for a writer to a named pipe";
  ASSERT_TRUE(core);
  EXPECT_NE(said.find("config.json could not be used (it is not a regular file)"), std::string::npos) << said;
  EXPECT_EQ(invoke(core, "get_config").data, "{}");
  // The token pipe is replaced by a regular file holding a fresh token.
  EXPECT_TRUE(is_valid_token(read_file(token_file)));

  ::testing::internal::CaptureStderr();
  // The first save moves the pipe aside and writes a regular config.json in its place.
  invoke(core, "set_config", R"({"patch": {"zoom": 2}})");
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(read_file(config_file()), "{\n  \"zoom\": 2\n}");
  std::vector<fs::path> kept;
  for (const auto& entry : fs::directory_iterator(folder()))
    if (entry.path().filename().string().starts_with("config.unreadable-")) kept.push_back(entry.path());
  ASSERT_EQ(kept.size(), 1u);
  // The kept entry is still a FIFO, checked without following it, so it was moved and not opened.
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(kept[0])));
}

// A hand edit with one stray comma loses nothing: the settings start empty, and the first save moves
// the file aside (owner-only, under a name of its own) instead of writing over it.
TEST_F(Setup, UnusableConfigIsKeptAsideBeforeTheFirstSave) {
  const std::string edited = "{\n  \"language\": \"en\",\n  \"zoom\": 1.5,\n}";
  write_file(config_file(), edited);
  // The loose 0644 mode lets the test show that the kept copy ends up owner-only.
  fs::permissions(config_file(), static_cast<fs::perms>(0644));
  ::testing::internal::CaptureStderr();
  auto core = start();
  const std::string at_start = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(at_start.find("config.json could not be used (it is not valid JSON)"), std::string::npos) << at_start;
  EXPECT_EQ(invoke(core, "get_config").data, "{}");
  // Start-up reports the problem but leaves the broken file untouched.
  EXPECT_EQ(read_file(config_file()), edited);

  ::testing::internal::CaptureStderr();
  invoke(core, "set_config", R"({"patch": {"rules": []}})");  // the avatar page's starter rules
  const std::string at_save = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(read_file(config_file()), "{\n  \"rules\": []\n}");
  std::vector<fs::path> kept;
  for (const auto& entry : fs::directory_iterator(folder()))
    if (entry.path().filename().string().starts_with("config.unreadable-")) kept.push_back(entry.path());
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_TRUE(kept[0].filename().string().ends_with("Z.json")) << kept[0];
  EXPECT_EQ(read_file(kept[0]), edited);
  // The file kept aside is made 0600 although it was 0644 before.
  EXPECT_EQ(mode_of(kept[0]), 0600u);
  // The message at save names the exact file kept aside.
  EXPECT_NE(at_save.find("it is kept as " + kept[0].filename().string()), std::string::npos) << at_save;

  // Moved once: later saves write "config.json" as usual.
  invoke(core, "set_config", R"({"patch": {"zoom": 2}})");
  // Later saves merge into the current document and no further copy is kept; the kept file stays
  // as it was.
  EXPECT_EQ(read_file(config_file()), "{\n  \"rules\": [],\n  \"zoom\": 2\n}");
  EXPECT_EQ(read_file(kept[0]), edited);
}

TEST_F(Setup, TokenFileIsKeptOnlyWhenItHoldsAValidToken) {
  // The token is 64 hex characters with one upper-case run, which shows that a valid mixed-case
  // token is accepted as read.
  const std::string hex64 = "0123456789abcdef0123456789ABCDEF0123456789abcdef0123456789abcdef";
  // Surrounding whitespace, including non-ASCII spaces, is trimmed. 63 or 65 characters, a non-hex
  // letter, an empty file or an invalid leading byte lead to a new token.
  const std::pair<std::string, std::string> cases[] = {
      // file content, token expected ("" = a new one)
      {hex64, hex64},
      {hex64 + "\n", hex64},
      {" \t" + hex64 + "\r\n", hex64},
      {"\u00a0" + hex64 + "\u3000", hex64},
      {hex64.substr(1), ""},
      {hex64 + "a", ""},
      {hex64.substr(1) + "g", ""},
      {"", ""},
      {"\xff" + hex64, ""},
  };
  for (const auto& [content, expected] : cases) {
    TempFolder data;
    write_file(data.path / "mcp-token", content);
    const std::string token = load_mcp_token(data.path / "mcp-token");
    // When a new token is expected it is lower-case hex and is written back over the file's old
    // content.
    if (expected.empty()) {
      EXPECT_TRUE(is_valid_token(token));
      EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
      EXPECT_EQ(read_file(data.path / "mcp-token"), token);
    } else {
      EXPECT_EQ(token, expected);
      EXPECT_EQ(read_file(data.path / "mcp-token"), content);  // not rewritten
    }
  }
  // A file without end is read only up to a small limit, and holds no token.
  {
    TempFolder data;
    fs::create_symlink("/dev/zero", data.path / "mcp-token");
    const std::string token = load_mcp_token(data.path / "mcp-token");
    EXPECT_TRUE(is_valid_token(token));
    EXPECT_EQ(read_file(data.path / "mcp-token"), token);
  }
  // The folder cannot be written: the run goes on with an unsaved token.
  TempFolder data;
  write_file(data.path / "blocker", "");
  // The "folder" is a regular file, so the token cannot be saved, yet a valid one is still
  // returned for this run.
  EXPECT_TRUE(is_valid_token(load_mcp_token(data.path / "blocker" / "mcp-token")));
}

TEST_F(Setup, OpenSettingsOnStartOnlyFalseKeepsItClosed) {
  // Only a boolean false keeps the window closed. The string "false", 0, null or a missing key all
  // open it.
  const std::pair<const char*, bool> cases[] = {
      {R"({"openSettingsOnStart": false})", false}, {R"({"openSettingsOnStart": true})", true},
      {R"({"openSettingsOnStart": "false"})", true}, {R"({"openSettingsOnStart": 0})", true},
      {R"({"openSettingsOnStart": null})", true},   {R"({})", true},
  };
  for (const auto& [settings, opens] : cases) {
    // A fresh shell and folder per case keep the windows of earlier cases from counting.
    shell::FakeShell fresh;
    ASSERT_TRUE(fresh.create_window(avatar_window()));
    TempFolder data;
    write_file(data.path / "config.json", settings);
    ASSERT_TRUE(setup(fresh, {data.path, neighbours, nullptr, false}));
    EXPECT_EQ(fresh.has_window("settings"), opens) << settings;
  }
}

TEST_F(Setup, SettingsOpenOnceTheAvatarPageHasLoadedOrTheWaitHasPassed) {
  for (const bool loads : {true, false}) {
    shell::FakeShell fresh;
    // Page loads are held back, so the test controls when the avatar page finishes.
    fresh.set_pages_load_immediately(false);
    ASSERT_TRUE(fresh.create_window(avatar_window()));
    TempFolder data;
    ASSERT_TRUE(setup(fresh, {data.path, neighbours, nullptr, false}));
    EXPECT_FALSE(fresh.has_window("settings")) << "before the avatar page, loads=" << loads;
    // Exactly one wait is registered, on the avatar page, with kSettingsWaitForAvatar as its
    // limit.
    auto waits = fresh.page_waits();
    ASSERT_EQ(waits.size(), 1u);
    EXPECT_EQ(waits[0].label, "avatar");
    EXPECT_EQ(waits[0].limit, kSettingsWaitForAvatar);
    // The settings window opens either when the page finishes loading or when the wait's limit
    // passes.
    if (loads)
      fresh.finish_page_load("avatar");
    else
      fresh.pass_page_load_limits();
    EXPECT_TRUE(fresh.has_window("settings")) << "loads=" << loads;
  }
  // Kept closed: nothing waits for the avatar page.
  shell::FakeShell closed;
  closed.set_pages_load_immediately(false);
  ASSERT_TRUE(closed.create_window(avatar_window()));
  TempFolder data;
  write_file(data.path / "config.json", R"({"openSettingsOnStart": false})");
  ASSERT_TRUE(setup(closed, {data.path, neighbours, nullptr, false}));
  // A settings window that stays closed registers no page wait at all.
  EXPECT_TRUE(closed.page_waits().empty());
}

TEST_F(Setup, FatalFailures) {
  shell.inject_failure("create_tray", "no tray today");
  SetupOptions options{folder(), neighbours, nullptr, false};
  auto failed = setup(shell, options);
  ASSERT_FALSE(failed);
  // The tray's own failure message is returned unchanged as the set-up error.
  EXPECT_EQ(failed.error(), "no tray today");

  struct NoClient : RecordingNeighbours {
    // Fails to build the account store after checking the HTTP settings it is given: a 30-second
    // timeout and the "vask-desktop" user agent.
    Expected<std::shared_ptr<account::AccountStore>> build_account_store(const fs::path&, const HttpClientSettings& http) override {
      EXPECT_EQ(http.timeout, std::chrono::seconds(30));
      EXPECT_EQ(http.user_agent, "vask-desktop");
      return fail("no TLS backend");
    }
  };
  auto refused = setup(shell, {folder(), std::make_shared<NoClient>(), nullptr, false});
  ASSERT_FALSE(refused);
  // The HTTP client failure is wrapped with "could not build the HTTP client: ".
  EXPECT_EQ(refused.error(), "could not build the HTTP client: no TLS backend");

  // Without HOME or XDG_DATA_HOME no data folder can be resolved.
  EXPECT_FALSE(resolve_data_folder({}));
  EXPECT_EQ(*resolve_data_folder({{"HOME", "/home/u"}}), fs::path("/home/u/.local/share/app.vellora.desktop"));
  EXPECT_EQ(*resolve_data_folder({{"HOME", "/home/u"}, {"XDG_DATA_HOME", "/data"}}), fs::path("/data/app.vellora.desktop"));
  // A relative XDG_DATA_HOME is ignored and the HOME fallback is used, as the XDG base directory
  // rules require.
  EXPECT_EQ(*resolve_data_folder({{"HOME", "/home/u"}, {"XDG_DATA_HOME", "rel"}}),
            fs::path("/home/u/.local/share/app.vellora.desktop"));
}

TEST_F(Setup, InputThreadsRunWithTheirNames) {
  struct Threads : RecordingNeighbours {
    void run_raw_input_thread(shell::Shell&) override { record(); }
    void run_gamepad_thread(shell::Shell&) override { record(); }
    // Both input threads call this concurrently; mutex comes from RecordingNeighbours. The promise
    // is fulfilled exactly when the second name arrives.
    void record() {
      char name[32] = {};
      // Reads the calling thread's name, which is the name set-up gave that input thread.
      pthread_getname_np(pthread_self(), name, sizeof name);
      std::lock_guard lock(mutex);
      names.push_back(name);
      if (names.size() == 2) both.set_value();
    }
    std::vector<std::string> names;
    std::promise<void> both;
  };
  auto threads = std::make_shared<Threads>();
  // The last option is true here, unlike the other set-ups, and this test relies on it to have
  // both input threads run.
  ASSERT_TRUE(setup(shell, {folder(), threads, nullptr, true}));
  threads->both.get_future().wait();
  // The threads may report in either order, so the names are sorted before comparing.
  std::sort(threads->names.begin(), threads->names.end());
  EXPECT_EQ(threads->names, (std::vector<std::string>{"vask-gamepad", "vask-raw-input"}));
}

}  // namespace
}  // namespace vellora::core::testing
