// Pages are answered off the main thread: a slow answer (a large asset being decompressed) leaves
// the main loop, and so every window, responsive. A page whose web process ends is loaded again
// (unless its owner does that), a page that runs answers a ping, and restart_page replaces a page
// that never gives its process back, busy or stopped.
#include <gtk/gtk.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "shell/gtk/gtk_shell.hpp"
#include "wait_until.hpp"

namespace vellora::shell {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const char* PAGE = R"(<!doctype html><script>
fetch("/slow").then((r) => r.text()).then((text) =>
  fetch("ipc://localhost/slow_done", {method: "POST", headers: {"Content-Type": "application/json"},
                                      body: JSON.stringify({length: text.length})}));
</script>)";

// A GTK shell over a data folder of its own, and the one small window the pages load in.
class GtkShellPages : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "needs a display";
    char pattern[] = "/tmp/vellora-shell-XXXXXX";
    folder = mkdtemp(pattern);
    shell = make_gtk_shell({(folder / "data").string(), (folder / "cache").string(), "", "", false});
  }
  void TearDown() override {
    if (!folder.empty()) std::filesystem::remove_all(folder);
  }

  static WindowDefinition avatar_window() {
    WindowDefinition window;
    window.label = "avatar";
    window.width = window.height = 100;
    return window;
  }

  std::filesystem::path folder;
  std::unique_ptr<Shell> shell;
};

TEST_F(GtkShellPages, ASlowAnswerDoesNotHoldUpTheMainLoop) {
  constexpr std::size_t body_size = 4 << 20;
  // A 10 ms timer counts the main loop's turns. The slow answer holds its thread until the loop has
  // turned a few times meanwhile: answered on the main thread, it would wait for turns that never come.
  std::atomic<int> turns{0};
  std::atomic<bool> turned_meanwhile{false};
  shell->set_scheme_handler([&](const SchemeRequest& request) -> SchemeResponse {
    if (request.path != "/slow") return {200, {{"Content-Type", "text/html"}}, PAGE};
    const int from = turns.load();
    turned_meanwhile = vellora::testing::wait_until([&] { return turns.load() >= from + 5; }, 60s);
    return {200, {{"Content-Type", "text/plain"}}, std::string(body_size, 'x')};
  });
  std::string done_body;
  shell->set_ipc_handler([&](IpcRequest request, IpcResponder respond) {
    if (request.command == "slow_done") done_body = request.body;
    respond(IpcReply::json("null"));
    shell->request_exit(0);
  });
  ASSERT_TRUE(shell->create_window(avatar_window()));

  const guint ticking = g_timeout_add(10, +[](gpointer turns) -> gboolean {
    ++*static_cast<std::atomic<int>*>(turns);
    return G_SOURCE_CONTINUE;
  }, &turns);
  // Only ends a run that would never finish: a busy machine takes far less.
  const guint limit = g_timeout_add_seconds(180, +[](gpointer shell) -> gboolean {
    static_cast<Shell*>(shell)->request_exit(1);
    return G_SOURCE_REMOVE;
  }, shell.get());

  EXPECT_EQ(shell->run(), 0) << "the page never reported its answer (within 180 s)";
  // Neither may outlive the test (the counter, the shell).
  g_source_remove(ticking);
  g_source_remove(limit);
  EXPECT_EQ(done_body, R"({"length":)" + std::to_string(body_size) + "}");
  EXPECT_TRUE(turned_meanwhile) << "the main loop did not turn while /slow was being answered";
}

// The WebKit web processes that are children of this process and still run, but for those in `apart`
// (another test's, whose window outlives it).
std::vector<pid_t> web_processes(const std::vector<pid_t>& apart = {}) {
  std::vector<pid_t> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code error;
    if (std::filesystem::read_symlink(entry.path() / "exe", error).filename() != "WebKitWebProcess") continue;
    std::ifstream stat(entry.path() / "stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    char state = 0;
    int parent = 0;
    const auto end_of_name = text.rfind(')');
    if (end_of_name != std::string::npos && std::sscanf(text.c_str() + end_of_name + 1, " %c %d", &state, &parent) == 2 &&
        parent == getpid() && state != 'Z') {
      const auto pid = static_cast<pid_t>(std::stol(name));
      if (std::find(apart.begin(), apart.end(), pid) == apart.end()) found.push_back(pid);
    }
  }
  return found;
}

// Runs the main loop until `done` holds; whether it did within a generous limit.
template <class Done>
bool loop_until(Done done) {
  const auto deadline = Clock::now() + 60s;
  while (!done()) {
    if (Clock::now() > deadline) return false;
    g_main_context_iteration(nullptr, FALSE);
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// Listens to "probe" before it says it started; "?busy" then never returns to its event loop.
const char* STARTING_PAGE = R"(<!doctype html><script>
window.__VELLORA_IPC__.listen("probe", () => {})
  .then(() => window.__VELLORA_IPC__.invoke("started", {search: location.search}))
  .then(() => { if (location.search === "?busy") for (;;) {} });
</script>)";

// Pings the window's page: the flag is set once it answers.
std::shared_ptr<bool> ping(Shell& shell, const char* label) {
  auto answered = std::make_shared<bool>(false);
  shell.ping_page(label, [answered] { *answered = true; });
  return answered;
}

// Whether the window's page answers a ping while the main loop runs.
bool answers_ping(Shell& shell, const char* label) {
  auto answered = ping(shell, label);
  return loop_until([&] { return *answered; });
}

// Whether the window's page leaves a ping unanswered for 40 turns of the main loop (each waits for an
// event up to 50 ms). A page that runs may take longer on a busy machine: only a check that a page
// does not answer uses this.
bool leaves_ping_unanswered(Shell& shell, const char* label) {
  auto answered = ping(shell, label);
  for (int turn = 0; turn < 40 && !*answered; ++turn) {
    g_main_context_iteration(nullptr, FALSE);
    std::this_thread::sleep_for(50ms);
  }
  return !*answered;
}

// Whether the window's page stops answering pings: it may still answer one sent while it was getting
// to the point of stopping.
bool stops_answering(Shell& shell, const char* label) {
  for (int attempt = 0; attempt < 3; ++attempt)
    if (leaves_ping_unanswered(shell, label)) return true;
  return false;
}

TEST_F(GtkShellPages, APageWhoseProcessEndsIsLoadedAgainAndARestartEndsABusyOrStoppedOne) {
  shell->set_scheme_handler([](const SchemeRequest&) -> SchemeResponse {
    return {200, {{"Content-Type", "text/html"}}, STARTING_PAGE};
  });
  std::vector<std::string> starts;  // each start's location.search, as JSON
  shell->set_ipc_handler([&](IpcRequest request, IpcResponder respond) {
    if (request.command == "started") starts.push_back(request.body);
    respond(IpcReply::json("null"));
  });
  std::vector<std::string> events;
  shell->set_window_event_handler([&](const std::string& label, WindowEventKind event) {
    if (event == WindowEventKind::PageStarted) events.push_back(label + " started");
    if (event == WindowEventKind::PageEnded) events.push_back(label + " ended");
    if (event == WindowEventKind::PageCrashed) events.push_back(label + " crashed");
  });
  const std::vector<pid_t> others = web_processes();
  ASSERT_TRUE(shell->create_window(avatar_window()));
  ASSERT_TRUE(loop_until([&] { return starts.size() == 1; }));
  EXPECT_TRUE(answers_ping(*shell, "avatar"));
  // Whether the page listens to an event is known as it is sent.
  std::optional<bool> probe_heard, other_heard;
  shell->emit_to_checked("avatar", "probe", "null", [&](bool listened) { probe_heard = listened; });
  shell->emit_to_checked("avatar", "unheard", "null", [&](bool listened) { other_heard = listened; });
  ASSERT_TRUE(loop_until([&] { return probe_heard && other_heard; }));
  EXPECT_TRUE(*probe_heard);
  EXPECT_FALSE(*other_heard);
  const std::vector<pid_t> first = web_processes(others);
  ASSERT_FALSE(first.empty());

  // Killed from outside: loaded again after a pause, at the page it was built with.
  for (pid_t pid : first) kill(pid, SIGKILL);
  ASSERT_TRUE(loop_until([&] { return starts.size() == 2; }));
  EXPECT_EQ(starts[1], R"({"search":""})");
  EXPECT_EQ(events, (std::vector<std::string>{"avatar started", "avatar crashed", "avatar started"}));

  // A page that never returns to its event loop does not answer; it is ended and replaced by the page
  // asked for.
  ASSERT_TRUE(shell->restart_page("avatar", "index.html?busy"));
  ASSERT_TRUE(loop_until([&] { return starts.size() == 3; }));
  EXPECT_EQ(starts[2], R"({"search":"?busy"})");
  // An event sent to it is never taken, until its process ends: then its `taken` runs all the same.
  EXPECT_TRUE(stops_answering(*shell, "avatar"));
  bool taken = false;
  shell->emit_to_then("avatar", "probe", "null", [&] { taken = true; });
  EXPECT_TRUE(leaves_ping_unanswered(*shell, "avatar"));  // the main loop has sent the event meanwhile
  EXPECT_FALSE(taken) << "a page that never returns to its event loop took an event";
  const std::vector<pid_t> busy = web_processes(others);
  ASSERT_TRUE(shell->restart_page("avatar", "index.html?after"));
  ASSERT_TRUE(loop_until([&] { return taken; })) << "the event sent to the ended page was never done with";
  ASSERT_TRUE(loop_until([&] { return starts.size() == 4; }));
  EXPECT_EQ(starts[3], R"({"search":"?after"})");
  const std::vector<pid_t> after = web_processes(others);
  for (pid_t pid : busy) EXPECT_EQ(std::count(after.begin(), after.end(), pid), 0) << "the busy process " << pid << " runs on";

  // A stopped process does not answer either, and a restart ends it all the same.
  for (pid_t pid : after) kill(pid, SIGSTOP);
  EXPECT_TRUE(leaves_ping_unanswered(*shell, "avatar"));
  ASSERT_TRUE(shell->restart_page("avatar", "index.html?again"));
  ASSERT_TRUE(loop_until([&] { return starts.size() == 5; }));
  EXPECT_EQ(starts[4], R"({"search":"?again"})");
  ASSERT_TRUE(loop_until([&] {
    const std::vector<pid_t> now = web_processes(others);
    return std::none_of(after.begin(), after.end(), [&](pid_t pid) { return std::count(now.begin(), now.end(), pid) > 0; });
  })) << "the stopped process runs on";
  EXPECT_TRUE(answers_ping(*shell, "avatar"));

  // Asked for, not crashed: each restart ended the page once and started it once, and nothing else
  // loaded it again.
  EXPECT_EQ(std::count(events.begin(), events.end(), "avatar ended"), 3);
  EXPECT_EQ(std::count(events.begin(), events.end(), "avatar crashed"), 1);
  EXPECT_EQ(std::count(events.begin(), events.end(), "avatar started"), 5);
  EXPECT_EQ(starts.size(), 5u);
  EXPECT_FALSE(shell->restart_page("nowhere", "index.html"));

  shell->request_exit(0);
  EXPECT_EQ(shell->run(), 0);
}

TEST_F(GtkShellPages, APageItsOwnerReloadsIsLeftToItsOwnerAfterACrash) {
  shell->set_scheme_handler([](const SchemeRequest&) -> SchemeResponse {
    return {200, {{"Content-Type", "text/html"}}, STARTING_PAGE};
  });
  std::map<std::string, int> starts;  // per window
  shell->set_ipc_handler([&](IpcRequest request, IpcResponder respond) {
    if (request.command == "started") ++starts[request.window_label];
    respond(IpcReply::json("null"));
  });
  std::vector<std::string> crashed;
  shell->set_window_event_handler([&](const std::string& label, WindowEventKind event) {
    if (event == WindowEventKind::PageCrashed) crashed.push_back(label);
  });
  const std::vector<pid_t> others = web_processes();
  WindowDefinition owned = avatar_window();
  owned.reload_when_crashed = false;
  WindowDefinition settings = avatar_window();
  settings.label = "settings";
  ASSERT_TRUE(shell->create_window(owned));
  ASSERT_TRUE(shell->create_window(settings));
  ASSERT_TRUE(loop_until([&] { return starts["avatar"] == 1 && starts["settings"] == 1; }));

  for (pid_t pid : web_processes(others)) kill(pid, SIGKILL);
  ASSERT_TRUE(loop_until([&] { return crashed.size() == 2; }));
  // The shell's own window comes back after its pause, and answers; the other one's pause would have
  // run out by then too, but it waits for its owner.
  ASSERT_TRUE(loop_until([&] { return starts["settings"] == 2; }));
  EXPECT_TRUE(answers_ping(*shell, "settings"));
  EXPECT_EQ(starts["avatar"], 1);
  ASSERT_TRUE(shell->restart_page("avatar", "index.html"));
  ASSERT_TRUE(loop_until([&] { return starts["avatar"] == 2; }));

  shell->request_exit(0);
  EXPECT_EQ(shell->run(), 0);
}

}  // namespace
}  // namespace vellora::shell
