#include "core/settings_store.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "common/atomic_file.hpp"
#include "core/json_text.hpp"
#include "core/settings_limits.hpp"
#include "core_fixture.hpp"
#include "python_oracle.hpp"

namespace vellora::core::testing {
namespace {

class SettingsStore : public CoreFixture {
 protected:
  // Writing the file before start() means the core loads this text during set-up, so the test
  // begins from a known stored document.
  std::shared_ptr<Core> start_with(const std::string& config) {
    write_file(config_file(), config);
    return start();
  }
  // Keeps only the payloads, in emission order, so they can be compared directly with compact_json
  // output.
  std::vector<std::string> config_events() {
    std::vector<std::string> payloads;
    for (const auto& event : shell.emitted("vask://config")) payloads.push_back(event.payload_json);
    return payloads;
  }
};

TEST_F(SettingsStore, WorkedOrderExamplesGiveByteExactFiles) {
  const std::string start_doc = R"({"a": 1, "b": "два", "c": {"x": [1.0, 2]}, "d": 0.35})";
  // Each pair is a patch and the file it must give. An existing key is updated in place and a new
  // key is appended. A removed key's slot is taken by the current last key: removing b from
  // a,b,c,d gives a,d,c. Removing the last key (d) or an absent key (zz) moves nothing. Patch keys
  // apply in patch order, so {"b": null, "e": 1} first gives a,d,c and then appends e.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"b": null})", R"({"a": 1, "d": 0.35, "c": {"x": [1.0, 2]}})"},
      {R"({"e": 1, "a": 2})", R"({"a": 2, "b": "два", "c": {"x": [1.0, 2]}, "d": 0.35, "e": 1})"},
      {R"({"b": null, "e": 1})", R"({"a": 1, "d": 0.35, "c": {"x": [1.0, 2]}, "e": 1})"},
      {R"({"d": null})", R"({"a": 1, "b": "два", "c": {"x": [1.0, 2]}})"},
      {R"({"zz": null})", R"({"a": 1, "b": "два", "c": {"x": [1.0, 2]}, "d": 0.35})"},
      {R"({})", R"({"a": 1, "b": "два", "c": {"x": [1.0, 2]}, "d": 0.35})"},
  };
  for (const auto& [patch, expected] : cases) {
    TempFolder scratch;
    // The scratch folder starts without config.json, so each case is written from scratch rather
    // than merged with an earlier case's file.
    Settings settings{scratch.path / "config.json", Json::parse(start_doc)};
    auto result = commit_patch(settings, Json::parse(patch));
    ASSERT_TRUE(result) << patch;
    // The file must match python_json's rendering byte for byte, and the returned document its
    // compact rendering.
    EXPECT_EQ(read_file(settings.path), python_json(expected)) << patch;
    EXPECT_EQ(compact_json(*result), python_json(expected, false)) << patch;
  }
}

TEST_F(SettingsStore, PatchWritesAppliesAndPublishesTheWholeDocument) {
  auto core = start_with(R"({"language": "vi", "zoom": 1})");
  auto reply = invoke(core, "set_config", R"({"patch": {"clickThrough": false, "language": null, "tên": "Mèo"}})");
  ASSERT_EQ(reply.kind, shell::IpcReply::Kind::Json) << reply.data;
  // clickThrough goes last, then removing "language" moves it into the first place.
  const std::string expected = R"({"clickThrough":false,"zoom":1,"tên":"Mèo"})";
  // The reply carries the whole merged document, not the patch. Because tên is appended after the
  // removal, it ends up last.
  EXPECT_EQ(reply.data, expected);
  EXPECT_EQ(read_file(config_file()), python_json(expected));
  EXPECT_EQ(config_events(), std::vector<std::string>{expected});
  // clickThrough false is applied to the avatar window straight away, so it takes cursor events
  // again.
  EXPECT_TRUE(shell.window("avatar")->ignore_cursor_events == false);
  ASSERT_FALSE(neighbours->live_settings.empty());
  EXPECT_EQ(compact_json(neighbours->live_settings.back()), expected);
  EXPECT_EQ(invoke(core, "get_config").data, expected);
  struct stat info {};
  ::stat(config_file().c_str(), &info);
  // Only the permission bits are compared: the saved file is owner read/write only.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(SettingsStore, RefusedPatchesChangeNothing) {
  const std::string original = "{\n  \"a\": 1\n}";
  auto core = start_with(original);
  const std::string key64(64, 'k');
  std::string vietnamese22;
  for (int i = 0; i < 22; ++i) vietnamese22 += "ệ";  // 3 bytes each: 66 bytes in 22 letters
  // The mixed case shows that one bad key refuses the whole patch, including its valid "ok". The
  // last case removes "a" but adds a value of SETTINGS_MAX_BYTES, so the size check applies to the
  // merged result, not to the patch alone.
  const std::pair<std::string, std::string> refused[] = {
      {R"({"patch": null})", "settings patch must be an object"},
      {R"({"patch": [1]})", "settings patch must be an object"},
      {R"({"patch": "x"})", "settings patch must be an object"},
      {R"({"patch": {")" + key64 + R"(k": 1}})", "settings key is too long"},
      {R"({"patch": {")" + vietnamese22 + R"(": 1}})", "settings key is too long"},
      {R"({"patch": {"ok": 1, ")" + key64 + R"(k": 2}})", "settings key is too long"},
      {R"({"patch": {"a": null, "big": ")" + std::string(SETTINGS_MAX_BYTES, 'x') + R"("}})", "settings are too large"},
  };
  // Clearing first means any event sent by a refused patch would show up in the check below.
  shell.clear_emitted();
  const auto applied_before = neighbours->live_settings.size();
  for (const auto& [body, error] : refused) {
    auto reply = invoke(core, "set_config", body);
    EXPECT_EQ(reply.kind, shell::IpcReply::Kind::Error);
    EXPECT_EQ(reply.data, error);
  }
  // The hand-formatted original survives byte for byte, so a refused patch does not even rewrite
  // the file.
  EXPECT_EQ(read_file(config_file()), original);
  EXPECT_EQ(invoke(core, "get_config").data, R"({"a":1})");
  EXPECT_TRUE(shell.emitted().empty());
  EXPECT_EQ(neighbours->live_settings.size(), applied_before);

  // Exactly 64 bytes is accepted while 65 was refused above, which pins the key limit at 64 bytes.
  auto accepted = invoke(core, "set_config", R"({"patch": {")" + key64 + R"(": 1}})");
  EXPECT_EQ(accepted.kind, shell::IpcReply::Kind::Json) << accepted.data;
}

TEST_F(SettingsStore, SizeLimitIsExact) {
  // {"v": "<n x's>"} pretty: '{\n  "v": "' + x*n + '"\n}' = 13 + n bytes.
  TempFolder scratch;
  Settings settings{scratch.path / "config.json", Json::object()};
  // With 13 bytes of framing, this value length makes the pretty file exactly SETTINGS_MAX_BYTES
  // long.
  const std::size_t fits = SETTINGS_MAX_BYTES - 13;
  ASSERT_TRUE(commit_patch(settings, Json{{"v", std::string(fits, 'x')}}));
  EXPECT_EQ(std::filesystem::file_size(settings.path), SETTINGS_MAX_BYTES);
  // One more byte puts the file at SETTINGS_MAX_BYTES + 1, which is refused.
  auto over = commit_patch(settings, Json{{"v", std::string(fits + 1, 'x')}});
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), "settings are too large");
  // After the refusal both the file and the in-memory value keep the length that fitted.
  EXPECT_EQ(std::filesystem::file_size(settings.path), SETTINGS_MAX_BYTES);
  EXPECT_EQ(settings.values["v"].get_ref<const std::string&>().size(), fits);
}

TEST_F(SettingsStore, FailedWriteKeepsTheOldFileAndNamesTheCause) {
  TempFolder scratch;
  // The folder path is a file.
  write_file(scratch.path / "blocker", "x");
  // The parent "folder" is a regular file, so saving fails with the system's not-a-directory
  // message after the "could not save settings: " prefix.
  Settings blocked{scratch.path / "blocker" / "config.json", Json{{"a", 1}}};
  auto failed = commit_patch(blocked, Json{{"b", 2}});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "could not save settings: Not a directory");
  // The values in memory change only after a successful write, so a failed save leaves the old
  // document in use.
  EXPECT_EQ(blocked.values, (Json{{"a", 1}}));

  // The rename fails after config.tmp was written: config.json stays whole; the next save replaces config.tmp.
  const auto config = scratch.path / "cfg" / "config.json";
  Settings settings{config, Json::object()};
  // The first commit also creates the missing "cfg" folder.
  ASSERT_TRUE(commit_patch(settings, Json{{"a", 1}}));
  const std::string before = read_file(config);
  std::filesystem::create_directory(scratch.path / "cfg" / "config.tmp");  // the temporary file cannot be created
  auto refused = commit_patch(settings, Json{{"a", 2}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "could not save settings: Is a directory");
  EXPECT_EQ(read_file(config), before);
  std::filesystem::remove(scratch.path / "cfg" / "config.tmp");
  // A leftover regular config.tmp does not block the next save; it is simply overwritten.
  write_file(scratch.path / "cfg" / "config.tmp", "leftover");
  ASSERT_TRUE(commit_patch(settings, Json{{"a", 3}}));
  EXPECT_EQ(read_file(config), "{\n  \"a\": 3\n}");
}

TEST_F(SettingsStore, FirstPatchCreatesTheMissingFolder) {
  auto core = start();  // a new token was written, so remove the folder again
  std::filesystem::remove_all(folder());
  // patch_settings goes through the core, which recreates the deleted data folder before writing.
  ASSERT_TRUE(patch_settings(*core, Json{{"zoom", 1.5}}));
  EXPECT_EQ(read_file(config_file()), "{\n  \"zoom\": 1.5\n}");
}

// Overlapping patches from several workers: the last "vask://config" the pages get is the file's
// document, and every patch is in the file.
TEST_F(SettingsStore, OverlappingPatchesNeverLeaveThePagesBehindTheFile) {
  shell.set_run_posted_immediately(false);  // window work waits for this (main) thread
  auto core = start();
  // Drains the window work queued by start so the workers begin from an empty queue.
  shell.run_posted();
  constexpr int kWorkers = 6, kPatches = 15;
  std::atomic<int> done{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w) {
    workers.emplace_back([&, w] {
      for (int i = 0; i < kPatches; ++i) {
        // Each worker writes its own key with a rising value, plus a shared zoom, so lost patches
        // and stale broadcasts can both be detected.
        patch_settings(*core, Json{{"w" + std::to_string(w), i}, {"zoom", 1 + 0.01 * i}});
      }
      ++done;
    });
  }
  // Patches queue window work for this thread, so it keeps draining the queue until every worker
  // has finished, and yields only when nothing was run.
  while (done < kWorkers) {
    if (shell.run_posted() == 0) std::this_thread::yield();
  }
  for (auto& worker : workers) worker.join();
  // A final drain delivers the events queued by the last patches.
  shell.run_posted();
  const auto events = config_events();
  ASSERT_FALSE(events.empty());
  const Json on_disk = Json::parse(read_file(config_file()));
  EXPECT_EQ(events.back(), compact_json(on_disk));
  // The file holds each worker's last value, 14 (kPatches − 1), so no patch was overwritten by an
  // older document.
  for (int w = 0; w < kWorkers; ++w) EXPECT_EQ(on_disk["w" + std::to_string(w)], kPatches - 1);
  EXPECT_EQ(compact_json(neighbours->live_settings.back()), compact_json(on_disk));
}

}  // namespace
}  // namespace vellora::core::testing
