// Pages are answered off the main thread: a slow answer (a large asset being decompressed) leaves
// the main loop, and so every window, responsive.
#include <gtk/gtk.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "shell/gtk/gtk_shell.hpp"

namespace vellora::shell {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const char* PAGE = R"(<!doctype html><script>
fetch("/slow").then((r) => r.text()).then((text) =>
  fetch("ipc://localhost/slow_done", {method: "POST", headers: {"Content-Type": "application/json"},
                                      body: JSON.stringify({length: text.length})}));
</script>)";


TEST(GtkShellPages, ASlowAnswerDoesNotHoldUpTheMainLoop) {
  if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "needs a display";
  char pattern[] = "/tmp/vellora-shell-XXXXXX";
  const std::filesystem::path folder = mkdtemp(pattern);
  auto shell = make_gtk_shell({(folder / "data").string(), (folder / "cache").string(), "", "", false});

  constexpr std::size_t body_size = 4 << 20;
  std::atomic<Clock::rep> slow_from{0}, slow_until{0};
  shell->set_scheme_handler([&](const SchemeRequest& request) -> SchemeResponse {
    if (request.path != "/slow") return {200, {{"Content-Type", "text/html"}}, PAGE};
    slow_from = Clock::now().time_since_epoch().count();
    std::this_thread::sleep_for(1500ms);
    slow_until = Clock::now().time_since_epoch().count();
    return {200, {{"Content-Type", "text/plain"}}, std::string(body_size, 'x')};
  });
  std::string done_body;
  shell->set_ipc_handler([&](IpcRequest request, IpcResponder respond) {
    if (request.command == "slow_done") done_body = request.body;
    respond(IpcReply::json("null"));
    shell->request_exit(0);
  });
  WindowDefinition window;
  window.label = "avatar";
  window.width = window.height = 100;
  ASSERT_TRUE(shell->create_window(window));

  // A 10 ms timer notes when the loop ran it.
  std::vector<Clock::rep> ticks;
  g_timeout_add(10, +[](gpointer ticks) -> gboolean {
    static_cast<std::vector<Clock::rep>*>(ticks)->push_back(Clock::now().time_since_epoch().count());
    return G_SOURCE_CONTINUE;
  }, &ticks);
  g_timeout_add(30000, +[](gpointer shell) -> gboolean {
    static_cast<Shell*>(shell)->request_exit(1);
    return G_SOURCE_REMOVE;
  }, shell.get());

  EXPECT_EQ(shell->run(), 0) << "the page never reported its answer";
  EXPECT_EQ(done_body, R"({"length":)" + std::to_string(body_size) + "}");
  // The longest pause of the loop while /slow was being answered.
  Clock::duration longest{};
  for (std::size_t i = 1; i < ticks.size(); ++i) {
    if (ticks[i] < slow_from || ticks[i - 1] > slow_until) continue;
    longest = std::max(longest, Clock::duration(ticks[i] - ticks[i - 1]));
  }
  EXPECT_LT(longest, 1000ms);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace vellora::shell
