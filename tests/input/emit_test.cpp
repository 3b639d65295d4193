#include <gtest/gtest.h>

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

}  // namespace
}  // namespace vellora::input
