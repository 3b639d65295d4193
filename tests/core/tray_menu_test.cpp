/*
 * Checks the tray menu built during set-up: four items in a fixed order with their ids, check
 * marks and separators. Labels are Vietnamese or English, chosen from the stored "language"
 * setting at start and from set_ui_language afterwards. Also covered is what each click does:
 * pause toggles INPUT_PAUSED and sends a reset record to the avatar page, and click-through
 * round-trips through the settings file, the window and the check mark. The settings item builds
 * the settings window once and then focuses it, an unknown id does nothing, and quit exits with
 * code 0.
 */
#include "core/tray_menu.hpp"

#include <gtest/gtest.h>

#include "core_fixture.hpp"
#include "input/input_event.hpp"

namespace vellora::core::testing {
namespace {

class TrayMenu : public CoreFixture {
 protected:
  // Returns the current tray labels in menu order, read again on each call so a relabel is seen.
  std::vector<std::string> labels() {
    std::vector<std::string> out;
    const auto tray = shell.tray();
    for (const auto& item : tray->items) out.push_back(item.label);
    return out;
  }
};

// The expected labels in menu order for each language.
const std::vector<std::string> kEnglish = {"Settings…", "Click-through", "Pause input", "Quit Vellora"};
const std::vector<std::string> kVietnamese = {"Cài đặt…", "Bấm xuyên qua nhân vật", "Tạm dừng đọc thao tác",
                                              "Thoát Vellora"};

TEST_F(TrayMenu, StartsInTheStoredLanguageAndFollowsTheUiLanguage) {
  // At start only "vi", a missing language or a non-string language gives Vietnamese; "en", "auto"
  // and the upper-case "VI" give English.
  const std::pair<const char*, std::vector<std::string>> starts[] = {
      {R"({})", kVietnamese}, {R"({"language": "vi"})", kVietnamese}, {R"({"language": 3})", kVietnamese},
      {R"({"language": "en"})", kEnglish}, {R"({"language": "auto"})", kEnglish}, {R"({"language": "VI"})", kEnglish},
  };
  for (const auto& [settings, expected] : starts) {
    shell::FakeShell fresh;
    ASSERT_TRUE(fresh.create_window(avatar_window()));
    TempFolder data;
    write_file(data.path / "config.json", settings);
    auto core = setup(fresh, {data.path, neighbours, nullptr, false});
    ASSERT_TRUE(core);
    std::vector<std::string> got;
    const auto tray = fresh.tray();
    for (const auto& item : tray->items) got.push_back(item.label);
    EXPECT_EQ(got, expected) << settings;
  }

  auto core = start();
  const auto tray = shell.tray();
  const auto& items = tray->items;
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0].id, "settings");
  EXPECT_EQ(items[1].id, "click_through");
  EXPECT_TRUE(items[1].checkable && items[1].checked && items[1].separator_before);
  EXPECT_EQ(items[2].id, "pause");
  EXPECT_TRUE(items[2].checkable && !items[2].checked && !items[2].separator_before);
  EXPECT_EQ(items[3].id, "quit");
  EXPECT_TRUE(items[3].separator_before);
  EXPECT_EQ(shell.tray()->title, "Vellora");

  // After start only the exact string "vi" selects Vietnamese. Case and region variants and an
  // empty string select English, unlike the missing setting at start.
  const std::pair<const char*, std::vector<std::string>> switches[] = {
      {"en", kEnglish}, {"vi", kVietnamese}, {"VI", kEnglish}, {"vi", kVietnamese}, {"vi-VN", kEnglish}, {"", kEnglish},
  };
  for (const auto& [lang, expected] : switches) {
    // The handler replies with JSON null and relabels the tray in place.
    EXPECT_EQ(invoke(core, "set_ui_language", std::string(R"({"lang": ")") + lang + "\"}").data, "null");
    EXPECT_EQ(labels(), expected) << lang;
  }
}

TEST_F(TrayMenu, PauseAndResumeEachSendAReset) {
  auto core = start();
  shell.clear_emitted();
  // Taken before the clicks, so each reset's timestamp must be at or after it.
  const auto before = static_cast<long long>(input::unix_millis_now());
  shell.click_tray_item("pause");
  EXPECT_TRUE(INPUT_PAUSED.load());
  EXPECT_TRUE(shell.tray()->items[2].checked);
  shell.click_tray_item("pause");
  EXPECT_FALSE(INPUT_PAUSED.load());
  EXPECT_FALSE(shell.tray()->items[2].checked);
  const auto resets = shell.emitted("vask://input");
  // Pausing and resuming each send one reset, so two clicks give two.
  ASSERT_EQ(resets.size(), 2u);
  for (const auto& reset : resets) {
    EXPECT_EQ(reset.target, std::optional<std::string>("avatar"));
    const auto record = Json::parse(reset.payload_json);
    // Checks that the payload begins with "t" set to "reset" followed by "ts", in that order.
    EXPECT_EQ(reset.payload_json.rfind(R"({"t":"reset","ts":)", 0), 0u) << reset.payload_json;
    EXPECT_GE(record["ts"].get<long long>(), before);
  }
}

TEST_F(TrayMenu, ClickThroughRoundTripsThroughTheSettings) {
  auto core = start();  // "clickThrough" missing: checked, click-through on
  EXPECT_TRUE(shell.tray()->items[1].checked);
  EXPECT_TRUE(shell.window("avatar")->ignore_cursor_events);
  shell.click_tray_item("click_through");
  // Clicking writes the flipped value to config.json through the settings store.
  EXPECT_EQ(Json::parse(read_file(config_file()))["clickThrough"], false);
  EXPECT_FALSE(shell.window("avatar")->ignore_cursor_events);
  EXPECT_FALSE(shell.tray()->items[1].checked);
  // The click publishes one config event, like any other saved patch.
  ASSERT_EQ(shell.emitted("vask://config").size(), 1u);
  shell.click_tray_item("click_through");
  EXPECT_EQ(Json::parse(read_file(config_file()))["clickThrough"], true);
  EXPECT_TRUE(shell.window("avatar")->ignore_cursor_events);

  // A patch that cannot be saved leaves the flipped mark until the next application resets it.
  std::filesystem::remove(config_file());
  // A folder named config.tmp makes the next save fail.
  std::filesystem::create_directory(folder() / "config.tmp");
  shell.click_tray_item("click_through");
  // The mark flips even though the save failed, while the window keeps the stored click-through
  // on.
  EXPECT_FALSE(shell.tray()->items[1].checked);
  EXPECT_TRUE(shell.window("avatar")->ignore_cursor_events);
  std::filesystem::remove(folder() / "config.tmp");
  // An empty patch succeeds and applies the in-memory settings, where clickThrough is still true,
  // so the mark is checked again.
  invoke(core, "set_config", R"({"patch": {}})");
  EXPECT_TRUE(shell.tray()->items[1].checked);
}

TEST_F(TrayMenu, SettingsAndQuit) {
  write_file(config_file(), R"({"openSettingsOnStart": false})");
  auto core = start();
  EXPECT_FALSE(shell.has_window("settings"));
  shell.click_tray_item("settings");
  EXPECT_TRUE(shell.has_window("settings"));
  // A second click focuses the existing window instead of building another.
  shell.click_tray_item("settings");
  int built = 0;
  for (const auto& definition : shell.created_definitions()) built += definition.label == "settings";
  EXPECT_EQ(built, 1);  // brought forward, not built again
  EXPECT_GE(shell.window("settings")->focus_count, 1);
  // An unknown item id is ignored and does not end the run.
  shell.click_tray_item("nothing");
  EXPECT_FALSE(shell.exit_code());
  shell.click_tray_item("quit");
  EXPECT_EQ(shell.exit_code(), 0);
}

}  // namespace
}  // namespace vellora::core::testing
