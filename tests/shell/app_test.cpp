// The compiled-in configuration and how the application reacts to window events and second launches,
// on the fake shell.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "app/app_config.hpp"
#include "app/app_events.hpp"
#include "app/settings_window.hpp"
#include "shell/fake/fake_shell.hpp"

using namespace vellora;
using shell::FakeShell;
using shell::WindowEventKind;

namespace {
// EVP_DecodeBlock always writes 3 bytes per 4 characters and counts the bytes that '=' padding
// stands for, so the count is lowered once per trailing '='. For the 152-character key this gives
// 114 bytes with no padding to remove. Invalid input gives "", which the size ASSERTs below then
// catch.
std::string base64_decode(std::string_view text) {
  // The input length is enough room, because decoding writes 3 bytes for every 4 characters.
  std::string out(text.size(), '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()), reinterpret_cast<const unsigned char*>(text.data()),
                          static_cast<int>(text.size()));
  // EVP_DecodeBlock returns -1 when the text is not valid base64.
  if (n < 0) return "";
  while (!text.empty() && text.back() == '=') {
    text.remove_suffix(1);
    --n;
  }
  out.resize(static_cast<std::size_t>(n));
  return out;
}
}  // namespace

TEST(AppConfig, IdentityArgumentsAndUpdaterKeyHaveTheirFixedForm) {
  // Fixed length and no doubled spaces, so any edit to the compiled-in arguments shows up here.
  EXPECT_EQ(app::WEBVIEW_BROWSER_ARGS.size(), 276u);
  EXPECT_EQ(app::WEBVIEW_BROWSER_ARGS.find("  "), std::string_view::npos);

  // Base64 (152) of a 114-byte text: comment line and key line, 56 characters each plus a line feed;
  // the key line decodes to "Ed", an 8-byte key id and a 32-byte Ed25519 key, and the comment names the id.
  ASSERT_EQ(app::UPDATER_PUBLIC_KEY.size(), 152u);
  std::string text = base64_decode(app::UPDATER_PUBLIC_KEY);
  ASSERT_EQ(text.size(), 114u);
  auto newline = text.find('\n');
  ASSERT_EQ(newline, 56u);
  EXPECT_EQ(text.back(), '\n');
  // With the line feed at index 56, the key line fills indices 57–112 and index 113 is the final
  // line feed: 114 bytes in all.
  std::string comment = text.substr(0, 56), key_line = text.substr(57, 56);
  // rfind with start 0 can only match at 0, so this is a prefix test.
  EXPECT_EQ(comment.rfind("untrusted comment: minisign public key: ", 0), 0u);
  std::string key = base64_decode(key_line);
  // 42 bytes = 2 for "Ed" + 8 for the key id + 32 for the key.
  ASSERT_EQ(key.size(), 42u);
  EXPECT_EQ(key.substr(0, 2), "Ed");
  char id_hex[17];
  // i = 0 reads key[9], the last id byte, so the most significant byte comes first. 8 bytes make
  // 16 upper-case hex digits plus the terminator that id_hex[17] holds.
  for (int i = 0; i < 8; ++i)  // the key id is written little-endian as one 64-bit number
    std::snprintf(id_hex + 2 * i, 3, "%02X", static_cast<unsigned char>(key[2 + 7 - i]));
  // The 40-character prefix plus 16 hex digits fills the 56-character comment line exactly.
  EXPECT_EQ(comment.substr(40), std::string(id_hex));
}

TEST(AppConfig, WindowDefinitions) {
  auto avatar = app::avatar_window_definition();
  EXPECT_EQ(avatar.label, "avatar");
  EXPECT_EQ(avatar.url, "index.html");
  EXPECT_EQ(avatar.title, "Vellora");
  EXPECT_EQ(avatar.width, 460);
  EXPECT_EQ(avatar.height, 460);
  EXPECT_EQ(avatar.min_width, 160);
  EXPECT_TRUE(avatar.transparent && avatar.always_on_top && avatar.visible && avatar.focus && avatar.resizable);
  EXPECT_FALSE(avatar.decorations || avatar.shadow || avatar.center || avatar.skip_taskbar);
  auto settings = app::settings_window_definition();
  EXPECT_EQ(settings.url, "settings.html");
  EXPECT_EQ(settings.title, "Vellora");
  EXPECT_EQ(settings.width, 980);
  EXPECT_EQ(settings.min_height, 520);
  EXPECT_TRUE(settings.center);
  EXPECT_EQ(avatar.additional_browser_args, app::WEBVIEW_BROWSER_ARGS);
  EXPECT_EQ(settings.additional_browser_args, app::WEBVIEW_BROWSER_ARGS);
}

// Only an exact "avatar" label together with Destroyed asks the shell to exit, and it exits with
// code 0. A close request, other windows, or a label that differs in case or by one character
// leaves the application running.
TEST(AppEvents, OnlyTheDestructionOfAvatarEndsTheApplication) {
  struct Case {
    std::string label;
    WindowEventKind event;
    bool exits;
  };
  const std::vector<Case> cases = {
      {"avatar", WindowEventKind::Destroyed, true},     {"avatar", WindowEventKind::CloseRequested, false},
      {"settings", WindowEventKind::Destroyed, false},  {"tracker", WindowEventKind::Destroyed, false},
      {"Avatar", WindowEventKind::Destroyed, false},    {"avatar ", WindowEventKind::Destroyed, false},
      {"avatar2", WindowEventKind::Destroyed, false},
  };
  for (const auto& c : cases) {
    FakeShell shell;
    app::exit_on_avatar_destroyed(shell, c.label, c.event);
    // An empty exit code means no exit was requested.
    EXPECT_EQ(shell.exit_code().has_value(), c.exits) << c.label;
    if (c.exits) {
      EXPECT_EQ(*shell.exit_code(), 0);
    }
  }
}

TEST(AppEvents, SecondLaunchOpensOrBringsForwardTheSettingsWindow) {
  FakeShell shell;
  // The launch arguments and working directory make no difference to which window is opened.
  app::on_second_instance(shell, {"vellora", "/some/file.vask"}, "/tmp");
  ASSERT_TRUE(shell.has_window("settings"));
  EXPECT_EQ(shell.created_definitions().back().url, "settings.html");

  // A pointer into the fake's own window record, whose flags are set directly to stand for a
  // window the user hid and minimised.
  auto* settings = shell.window("settings");
  settings->minimized = true;
  settings->visible = false;
  app::on_second_instance(shell, {}, "");
  EXPECT_FALSE(settings->minimized);
  EXPECT_TRUE(settings->visible);
  EXPECT_TRUE(settings->focused);
  // The existing window is brought back, not created again.
  EXPECT_EQ(shell.created_definitions().size(), 1u);  // not rebuilt

  // Each of the three steps may fail without stopping the others.
  settings->minimized = true;
  // Makes the unminimize step fail. Focusing still runs, so the count reaches 2: one from the
  // second launch and one from this call.
  shell.inject_failure("unminimize", "refused");
  app::open_settings_window(shell);
  EXPECT_EQ(settings->focus_count, 2);
}

TEST(AppEvents, AFailedSettingsWindowIsReportedAndTheCallerCarriesOn) {
  FakeShell shell;
  shell.inject_failure("create_window", "no display");
  testing::internal::CaptureStderr();
  app::open_settings_window(shell);
  // The failure is written to standard error with this fixed prefix, and open_settings_window
  // returns without throwing.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "vask: could not open settings: no display\n");
  EXPECT_FALSE(shell.has_window("settings"));
}
