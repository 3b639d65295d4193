// The fake is what other modules' unit tests stand on: check the behaviours they rely on.
#include "shell/fake/fake_shell.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "shell/main_thread.hpp"

using namespace vellora::shell;

TEST(FakeShell, WindowsRecordDefinitionsAndFailOnDemand) {
  FakeShell shell;
  // A scale factor of 1.5 makes outer_size report scaled pixels. The 460-pixel definition
  // therefore comes back as 460 × 1.5 = 690.
  shell.set_default_scale_factor(1.5);
  std::vector<std::pair<std::string, WindowEventKind>> events;
  shell.set_window_event_handler([&](const std::string& label, WindowEventKind kind) { events.emplace_back(label, kind); });

  WindowDefinition avatar;
  avatar.label = "avatar";
  avatar.width = avatar.height = 460;
  avatar.always_on_top = true;
  ASSERT_TRUE(shell.create_window(avatar));
  EXPECT_FALSE(shell.create_window(avatar));  // labels are unique
  EXPECT_EQ(shell.outer_size("avatar")->width, 690u);
  EXPECT_TRUE(shell.window("avatar")->always_on_top);
  EXPECT_FALSE(shell.show("nope"));

  // The last argument limits the failure to one call of set_size. That call returns "boom" as its
  // error, and the call after it succeeds again.
  shell.inject_failure("set_size", "boom", 1);
  auto failed = shell.set_size("avatar", {10, 10});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "boom");
  EXPECT_TRUE(shell.set_size("avatar", {10, 10}));  // only once

  // user_close removes the window and reports CloseRequested and then Destroyed, in that order.
  // The handler holds exactly these two events, so creating the window and the failed resize sent
  // it nothing.
  shell.user_close("avatar");
  EXPECT_FALSE(shell.has_window("avatar"));
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].second, WindowEventKind::CloseRequested);
  EXPECT_EQ(events[1].second, WindowEventKind::Destroyed);
}

TEST(FakeShell, QueuedTasksRunOnDemandAndRunOnMainWaits) {
  FakeShell shell;
  // With immediate running turned off, post only queues the task. run_posted then runs the queue
  // and returns how many tasks it ran.
  shell.set_run_posted_immediately(false);
  int ran = 0;
  shell.post([&] { ++ran; });
  EXPECT_EQ(ran, 0);
  EXPECT_EQ(shell.run_posted(), 1u);
  EXPECT_EQ(ran, 1);

  // A worker waiting on the main thread through run_on_main gets its answer once run() serves it.
  std::thread worker([&] {
    int value = run_on_main(shell, [] { return 42; });
    EXPECT_EQ(value, 42);
    // request_exit is called from the worker thread, so run() has to accept an exit request from
    // another thread, and it returns the code given here.
    shell.request_exit(0);
  });
  EXPECT_EQ(shell.run(), 0);
  worker.join();
}

TEST(FakeShell, InvokeWaitsForAReplyGivenFromAnotherThread) {
  FakeShell shell;
  // The handler answers from a detached thread after it has already returned. invoke must
  // therefore block until respond is called, not until the handler returns. Both values are
  // captured by copy because the handler's parameters end with it.
  shell.set_ipc_handler([](IpcRequest request, IpcResponder respond) {
    std::thread([request, respond] { respond(IpcReply::json("\"" + request.command + "\"")); }).detach();
  });
  auto reply = shell.invoke("avatar", "ping");
  EXPECT_EQ(reply.kind, IpcReply::Kind::Json);
  EXPECT_EQ(reply.data, "\"ping\"");

  shell.emit_to("settings", "e", "1");
  shell.emit_all("e", "2");
  // emitted keeps every emit in order, and filtering by "e" finds both. emit_all leaves the target
  // empty.
  ASSERT_EQ(shell.emitted("e").size(), 2u);
  EXPECT_EQ(shell.emitted()[0].target, "settings");
  EXPECT_FALSE(shell.emitted()[1].target.has_value());
}
