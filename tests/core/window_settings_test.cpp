#include "core/window_settings.hpp"

#include <gtest/gtest.h>

#include "core/settings_store.hpp"
#include "core_fixture.hpp"

namespace vellora::core::testing {
namespace {

class WindowSettings : public CoreFixture {
 protected:
  void stage_avatar(double scale, shell::PhysicalPosition position, std::uint32_t side) {
    auto* avatar = shell.window("avatar");
    avatar->scale_factor = scale;
    avatar->position = position;
    avatar->size = {side, side};
  }
  std::vector<std::string> tracking_frames() {
    std::vector<std::string> frames;
    for (const auto& event : shell.emitted("vask://tracking")) {
      EXPECT_EQ(event.target, std::optional<std::string>("avatar"));
      frames.push_back(event.payload_json);
    }
    return frames;
  }
};

TEST(WindowSettingsValues, ZoomSideAndFallbacks) {
  // The side is round(460 × zoom × scale). Zoom is clamped to 0.3–3, and a non-number gives 1. So
  // 5 gives 1380, 0.1 gives 138, 1.2 at 1.5 gives 828, 1.0011 gives 460.506 rounded to 461, and
  // 1.001 gives 460.46 rounded to 460.
  const std::tuple<const char*, double, std::uint32_t> zooms[] = {
      // settings, scale factor, side
      {R"({"zoom": 5})", 1.0, 1380},     {R"({"zoom": 0.1})", 1.0, 138},  {R"({"zoom": "2"})", 1.0, 460},
      {R"({})", 1.5, 690},               {R"({"zoom": 1.2})", 1.5, 828},  {R"({"zoom": null})", 2.0, 920},
      {R"({"zoom": 1.0011})", 1.0, 461}, {R"({"zoom": 1.001})", 1.0, 460}, {R"({"zoom": 3})", 1.25, 1725},
  };
  for (const auto& [settings, scale, side] : zooms) {
    EXPECT_EQ(avatar_side(setting_zoom(Json::parse(settings)), scale), side) << settings << " at " << scale;
  }
  // alwaysOnTop and clickThrough default to true for anything but a boolean. Tracking is wanted
  // only when "tracking" is an object whose camera or mic is exactly true.
  const std::tuple<const char*, bool, bool, bool> flags[] = {
      // settings, alwaysOnTop, clickThrough, tracking wanted
      {R"({})", true, true, false},
      {R"({"alwaysOnTop": false, "clickThrough": "false"})", false, true, false},
      {R"({"clickThrough": false, "tracking": {"camera": true}})", true, false, true},
      {R"({"tracking": {"camera": false, "mic": true}})", true, true, true},
      {R"({"tracking": {"camera": "true", "mic": 1}})", true, true, false},
      {R"({"tracking": [true]})", true, true, false},
      {R"({"tracking": true})", true, true, false},
  };
  for (const auto& [settings, on_top, click_through, tracking] : flags) {
    const Json value = Json::parse(settings);
    EXPECT_EQ(setting_always_on_top(value), on_top) << settings;
    EXPECT_EQ(setting_click_through(value), click_through) << settings;
    EXPECT_EQ(tracking_wanted(value), tracking) << settings;
  }
}

TEST_F(WindowSettings, FirstResizeStaysThenTheBottomRightCornerIsKept) {
  write_file(config_file(), R"({"zoom": 1.2, "openSettingsOnStart": false})");
  stage_avatar(1.5, {1000, 500}, 690);
  // The monitor is 1920×1080 at scale 1.5; the placement below uses the full monitor size, not the
  // smaller second size.
  shell.window("avatar")->monitor = {{0, 0}, {1920, 1080}, {0, 0}, {1920, 1040}, 1.5};
  auto core = start();
  auto* avatar = shell.window("avatar");
  // First application: resized to 828 without a move; then the set-up places it bottom-right.
  EXPECT_EQ(avatar->size.width, 828u);
  // The margins scale with the monitor: 36 = 24 × 1.5 and 108 = 72 × 1.5, giving position 1056,
  // 144 for side 828.
  EXPECT_EQ(avatar->position.x, 1920 - (828 + 36));
  EXPECT_EQ(avatar->position.y, 1080 - (828 + 108));

  // 1.2000005 still rounds to 828, so nothing moves. 1.5 gives 460 × 1.5 × 1.5 = 1035. 0.1 is
  // clamped to 0.3 (207) and 9 to 3 (2070).
  const std::tuple<double, std::uint32_t, bool> steps[] = {
      // zoom, expected side, resized
      {1.2000005, 828, false}, {1.5, 1035, true}, {1.50001, 1035, true}, {0.1, 207, true}, {9, 2070, true},
  };
  for (const auto& [zoom, side, resized] : steps) {
    // The position is reset each step so the corner check has a known base.
    avatar->position = {1000, 500};
    const auto before = avatar->size;
    ASSERT_TRUE(patch_settings(*core, Json{{"zoom", zoom}}));
    EXPECT_EQ(avatar->size.width, side) << zoom;
    EXPECT_EQ(avatar->size.height, side) << zoom;
    if (resized) {
      // The new x is the old x plus the old width minus the new side, so the right and bottom
      // edges stay put.
      EXPECT_EQ(avatar->position.x + std::int64_t(side), 1000 + std::int64_t(before.width)) << zoom;
      EXPECT_EQ(avatar->position.y + std::int64_t(side), 500 + std::int64_t(before.height)) << zoom;
    } else {
      EXPECT_EQ(avatar->position.x, 1000) << zoom;
    }
  }
}

TEST_F(WindowSettings, UnreadableWindowCountsTheZoomAsApplied) {
  write_file(config_file(), R"({"zoom": 1})");
  auto core = start();
  shell.inject_failure("scale_factor");
  // With the scale factor unreadable the window keeps its side from zoom 1 (460), yet zoom 2
  // counts as applied.
  ASSERT_TRUE(patch_settings(*core, Json{{"zoom", 2}}));
  EXPECT_EQ(shell.window("avatar")->size.width, 460u);
  ASSERT_TRUE(patch_settings(*core, Json{{"zoom", 2}}));  // unchanged zoom: not retried
  EXPECT_EQ(shell.window("avatar")->size.width, 460u);
  ASSERT_TRUE(patch_settings(*core, Json{{"zoom", 2.5}}));
  // A different zoom is applied again, and 460 × 2.5 × 1.0 = 1150.
  EXPECT_EQ(shell.window("avatar")->size.width, 1150u);
}

TEST_F(WindowSettings, FlagsFollowTheSettings) {
  auto core = start();
  auto* avatar = shell.window("avatar");
  EXPECT_TRUE(avatar->always_on_top);
  EXPECT_TRUE(avatar->ignore_cursor_events);
  // Turning click-through off is mirrored in the tray's check mark as well as the window.
  ASSERT_TRUE(patch_settings(*core, Json{{"alwaysOnTop", false}, {"clickThrough", false}}));
  EXPECT_FALSE(avatar->always_on_top);
  EXPECT_FALSE(avatar->ignore_cursor_events);
  EXPECT_FALSE(shell.tray()->items[1].checked);
  ASSERT_TRUE(patch_settings(*core, Json{{"clickThrough", 0}}));  // not a boolean: the fallback, on
  EXPECT_TRUE(avatar->ignore_cursor_events);
  EXPECT_TRUE(shell.tray()->items[1].checked);
}

TEST_F(WindowSettings, TrackerWindowLifeCycle) {
  auto core = start();
  EXPECT_FALSE(shell.has_window("tracker"));
  // A wanted mic alone is enough to create the tracker window, hidden and kept out of the taskbar.
  ASSERT_TRUE(patch_settings(*core, Json{{"tracking", {{"camera", false}, {"mic", true}}}}));
  ASSERT_TRUE(shell.has_window("tracker"));
  const auto& definition = shell.window("tracker")->definition;
  EXPECT_EQ(definition.url, "tracker.html");
  EXPECT_EQ(definition.title, "Vellora tracker");
  EXPECT_FALSE(definition.visible);
  EXPECT_TRUE(definition.skip_taskbar);
  EXPECT_EQ(definition.width, 320);
  EXPECT_EQ(definition.height, 240);

  ASSERT_TRUE(patch_settings(*core, Json{{"tracking", {{"camera", true}, {"mic", true}}}}));
  EXPECT_EQ(shell.created_definitions().size(), 3u);  // avatar, settings, one tracker: not rebuilt
  // No tracking frames are sent while the tracker is open.
  EXPECT_TRUE(tracking_frames().empty());

  // The string "true" does not count, so tracking is no longer wanted. The tracker closes and one
  // inactive frame per source is sent to the avatar page.
  ASSERT_TRUE(patch_settings(*core, Json{{"tracking", {{"camera", "true"}, {"mic", false}}}}));
  EXPECT_FALSE(shell.has_window("tracker"));
  EXPECT_EQ(tracking_frames(), (std::vector<std::string>{R"({"source":"face","active":false,"params":{}})",
                                                         R"({"source":"voice","active":false,"params":{}})",
                                                         R"({"source":"hands","active":false,"params":{}})"}));
  shell.clear_emitted();
  // Tracking was already off, so there is nothing to close and no frame is sent.
  ASSERT_TRUE(patch_settings(*core, Json{{"tracking", nullptr}}));
  EXPECT_TRUE(tracking_frames().empty());  // no tracker, nothing to say
}

TEST_F(WindowSettings, FailedTrackerIsReportedAndRetried) {
  auto core = start();
  shell.inject_failure("create_window", "label already taken");
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(patch_settings(*core, Json{{"tracking", {{"camera", true}}}}));
  // The window failure is reported on stderr, and the patch itself still succeeds.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "vask: could not start tracking: label already taken\n");
  EXPECT_FALSE(shell.has_window("tracker"));
  // Even an empty patch applies the settings again, which retries the tracker.
  ASSERT_TRUE(patch_settings(*core, Json::object()));
  EXPECT_TRUE(shell.has_window("tracker"));
}

// A worker applies the settings while the main thread is busy in a tray click that applies them
// too: the window work is queued for the main thread and no lock is held across that wait.
TEST_F(WindowSettings, ApplyingFromAWorkerAndTheMainThreadDoesNotDeadlock) {
  // Posted window work waits for this thread, so a worker that applies settings must wait for
  // run_posted below.
  shell.set_run_posted_immediately(false);
  auto core = start();
  shell.run_posted();
  std::atomic<bool> done{false};
  std::thread worker([&] {
    for (int i = 0; i < 20; ++i) patch_settings(*core, Json{{"zoom", 1 + i * 0.1}});
    done = true;
  });
  for (int i = 0; !done; ++i) {
    // Every third turn the main thread applies settings itself inside a tray click while the
    // worker's work waits in the queue.
    if (i % 3 == 0) shell.click_tray_item("click_through");  // main thread: patch + apply inline
    shell.run_posted();
  }
  worker.join();
  shell.run_posted();
  // The last worker patch sets zoom 1 + 19 × 0.1 = 2.9, so the side is avatar_side(2.9, 1.0) =
  // 1334.
  EXPECT_EQ(shell.window("avatar")->size.width, avatar_side(2.9, 1.0));
}

TEST(AvatarPlacement, BottomRightOfTheMonitorNeverBeyondItsTopLeft) {
  // Each case is a monitor, the window side and the expected position. The margins are 24 and 72
  // times the monitor scale: at scale 1.0 on the left monitor, 0 − 460 − 24 = −484 and 1080 − 460
  // − 72 = 548. A 1380 side on an 800×600 monitor would go negative, so it is clamped to the
  // monitor's top-left.
  const std::tuple<shell::MonitorInfo, std::uint32_t, shell::PhysicalPosition> cases[] = {
      {{{0, 0}, {1920, 1080}, {0, 0}, {1920, 1040}, 1.5}, 690, {1194, 282}},
      {{{-1920, 0}, {1920, 1080}, {-1920, 0}, {1920, 1040}, 1.0}, 460, {-484, 548}},
      {{{0, 0}, {800, 600}, {0, 0}, {800, 560}, 1.0}, 1380, {0, 0}},
      {{{100, 50}, {1280, 720}, {100, 50}, {1280, 700}, 1.25}, 575, {100 + 1280 - 575 - 30, 50 + 720 - 575 - 90}},
  };
  for (const auto& [monitor, side, expected] : cases) {
    shell::FakeShell shell;
    ASSERT_TRUE(shell.create_window(avatar_window()));
    shell.window("avatar")->monitor = monitor;
    shell.window("avatar")->size = {side, side};
    place_avatar_window(shell);
    EXPECT_EQ(shell.window("avatar")->position.x, expected.x);
    EXPECT_EQ(shell.window("avatar")->position.y, expected.y);
  }
  shell::FakeShell empty;
  // A shell without an avatar window is left as it is.
  place_avatar_window(empty);  // no avatar window: nothing happens
  shell::FakeShell failing;
  ASSERT_TRUE(failing.create_window(avatar_window()));
  failing.window("avatar")->position = {5, 6};
  // When the monitor cannot be read, the window keeps its position.
  failing.inject_failure("current_monitor");
  place_avatar_window(failing);
  EXPECT_EQ(failing.window("avatar")->position.x, 5);
}

}  // namespace
}  // namespace vellora::core::testing
