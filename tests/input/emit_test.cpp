#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "common/input_paused.hpp"
#include "input/emit.hpp"
#include "shell/fake/fake_shell.hpp"

namespace vellora::input {
namespace {

// The tray's reset goes to the avatar window whether input is paused or not; capture events do not
// while paused.
TEST(Emit, ResetReachesTheAvatarEvenWhilePausedAndCaptureEventsDoNot) {
  shell::FakeShell shell;
  const Emitter to_avatar = avatar_emitter(shell);
  INPUT_PAUSED = true;
  emit_input_event(shell, ResetEvent{42});
  emit_unless_paused(to_avatar, KeyEvent{"KeyA", true, 43});
  INPUT_PAUSED = false;
  emit_input_event(shell, ResetEvent{44});
  emit_unless_paused(to_avatar, KeyEvent{"KeyA", true, 45});
  const auto sent = shell.emitted();
  ASSERT_EQ(sent.size(), 3u);
  const char* payloads[] = {R"({"t":"reset","ts":42})", R"({"t":"reset","ts":44})",
                            R"({"t":"k","code":"KeyA","down":true,"ts":45})"};
  for (std::size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(sent[i].target, std::optional<std::string>("avatar"));
    EXPECT_EQ(sent[i].event, "vask://input");
    EXPECT_EQ(sent[i].payload_json, payloads[i]);
  }
}

// However fast records come, the avatar page has one batch at a time: what comes before it has
// taken the last goes with the next, merged and bounded, and no release of a press it got is lost.
TEST(Emit, TheAvatarPageHasOneBatchAtATime) {
  shell::FakeShell shell;
  shell.set_pages_take_at_once(false);
  const Emitter to_avatar = avatar_emitter(shell);
  emit_unless_paused(to_avatar, KeyEvent{"KeyA", true, 1});
  ASSERT_EQ(shell.emitted().size(), 1u);
  for (int i = 0; i < 1000; ++i) {
    emit_unless_paused(to_avatar, MouseMotionEvent{0.5, 0.5, 1, 0, 2});
    emit_unless_paused(to_avatar, KeyEvent{"KeyB", true, 3});
    emit_unless_paused(to_avatar, KeyEvent{"KeyB", false, 4});
  }
  emit_unless_paused(to_avatar, KeyEvent{"KeyA", false, 5});
  EXPECT_EQ(shell.emitted().size(), 1u) << "sent before the page took the first batch";

  EXPECT_EQ(shell.take_emitted(), 1u);
  const auto sent = shell.emitted();
  ASSERT_EQ(sent.size(), 2u);
  const auto batch = nlohmann::ordered_json::parse(sent[1].payload_json);
  ASSERT_TRUE(batch.is_array());
  EXPECT_LE(batch.size(), 64u);
  EXPECT_EQ(batch.front().dump(), R"({"t":"m","u":0.5,"v":0.5,"dx":1000,"dy":0,"ts":2})");
  EXPECT_EQ(batch.back().dump(), R"({"t":"k","code":"KeyA","down":false,"ts":5})");
  int b_held = 0;
  for (const auto& record : batch) {
    if (record["t"] == "k" && record["code"] == "KeyB") b_held += record["down"].get<bool>() ? 1 : -1;
    EXPECT_TRUE(b_held == 0 || b_held == 1) << batch.dump();
  }
  EXPECT_EQ(b_held, 0);

  EXPECT_EQ(shell.take_emitted(), 1u);  // nothing waits: nothing more is sent
  EXPECT_EQ(shell.emitted().size(), 2u);
  emit_unless_paused(to_avatar, KeyEvent{"KeyC", true, 6});
  EXPECT_EQ(shell.emitted().size(), 3u) << "the next record goes at once";
}

// The tray's reset goes through the same feed as capture records: it never reaches the page before
// a batch taken earlier, and what waited before it is not sent after it.
TEST(Emit, AResetThroughTheFeedComesAfterEarlierRecordsAndReplacesWhatWaits) {
  shell::FakeShell shell;
  shell.set_pages_take_at_once(false);
  const Emitter to_avatar = avatar_emitter(shell);
  emit_unless_paused(to_avatar, KeyEvent{"KeyA", true, 1});
  emit_unless_paused(to_avatar, KeyEvent{"KeyB", true, 2});
  to_avatar(ResetEvent{3});
  EXPECT_EQ(shell.take_emitted(), 1u);
  const auto sent = shell.emitted();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].payload_json, R"({"t":"k","code":"KeyA","down":true,"ts":1})");
  EXPECT_EQ(sent[1].payload_json, R"({"t":"reset","ts":3})");
}

}  // namespace
}  // namespace vellora::input
