#pragma once
// Test support for the chat clients: a fake server process on loopback, a throw-away CA, and a live
// hub whose published statuses are recorded with their times.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include "live/live_event_channel.hpp"
#include "live/live_hub.hpp"
#include "live/service_task.hpp"
#include "wait_until.hpp"

namespace vellora::chat::testing {

using Clock = std::chrono::steady_clock;

inline std::filesystem::path source_dir() { return CHAT_TEST_SOURCE_DIR; }

inline std::filesystem::path temp_dir(const std::string& name) {
  auto dir = std::filesystem::temp_directory_path() / ("vellora-chat-" + name + "-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  return dir;
}

inline std::filesystem::path test_ca() {
  auto dir = std::filesystem::temp_directory_path() / ("vellora-chat-ca-" + std::to_string(getpid()));
  auto command = (source_dir() / "make_test_ca.sh").string() + " " + dir.string();
  if (std::system(command.c_str()) != 0) throw std::runtime_error("could not make the test CA");
  return dir;
}

// A child process that prints its port on its first line; killed when this goes away.
class FakeServer {
 public:
  explicit FakeServer(const std::vector<std::string>& argv) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {
      dup2(pipe_fds[1], STDOUT_FILENO);
      close(pipe_fds[0]);
      std::vector<char*> args;
      for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
      args.push_back(nullptr);
      execv(args[0], args.data());
      _exit(127);
    }
    close(pipe_fds[1]);
    std::string line;
    char c;
    while (read(pipe_fds[0], &c, 1) == 1 && c != '\n') line.push_back(c);
    close(pipe_fds[0]);
    if (line.empty()) throw std::runtime_error("fake server did not start: " + argv[1]);
    port_ = line;
  }
  ~FakeServer() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  const std::string& port() const { return port_; }

 private:
  pid_t pid_ = -1;
  std::string port_;
};

struct StatusRecord {
  Clock::time_point at;
  std::string state;
  std::string error;
};

// A hub whose "vask://live-status" payloads are recorded for one service.
class RecordingHub {
 public:
  explicit RecordingHub(std::string service) : service_(std::move(service)) {
    auto [sender, receiver] = live::make_live_event_channel();
    receiver_ = std::make_unique<live::LiveEventReceiver>(std::move(receiver));
    live::LiveHostHooks hooks;
    hooks.emit_all = [this](std::string_view, std::string payload) {
      auto entry = live::Json::parse(payload)[service_];
      std::string error = entry["error"].is_string() ? entry["error"].get<std::string>() : "";
      std::string state = entry["state"].get<std::string>();
      {
        std::lock_guard lock(mutex_);
        if (!records_.empty() && records_.back().state == state && records_.back().error == error) return;
        records_.push_back({Clock::now(), state, error});
      }
      if (on_state) on_state(state);
    };
    hub = std::make_shared<live::LiveHub>(std::move(hooks), temp_dir("token") / "mcp-token", sender, "token");
  }
  // Runs on the task's thread at each new state, while the task holds its connection.
  std::function<void(const std::string& state)> on_state;

  live::StatusReporter reporter(live::Service service) const {
    auto generation = hub->status.with([&](const live::StatusState& s) { return s.generation[static_cast<std::size_t>(service)]; });
    return live::StatusReporter(hub, service, generation);
  }
  std::vector<StatusRecord> records() const {
    std::lock_guard lock(mutex_);
    return records_;
  }
  std::vector<live::LiveEvent> drain() {
    std::vector<live::LiveEvent> events;
    while (auto event = receiver_->try_receive()) events.push_back(std::move(*event));
    return events;
  }
  live::LiveEventSender sender() const { return hub->events_tx; }
  void close_channel() { receiver_.reset(); }

  std::shared_ptr<live::LiveHub> hub;

 private:
  std::string service_;
  mutable std::mutex mutex_;
  std::vector<StatusRecord> records_;
  std::unique_ptr<live::LiveEventReceiver> receiver_;
};

// A call that stalls as a name lookup does when the resolver never answers: it ignores being given
// up and returns only once released, at the latest when the Stall goes away.
class Stall {
 public:
  Stall() = default;
  Stall(const Stall&) = delete;
  Stall& operator=(const Stall&) = delete;
  ~Stall() { release(); }

  // The stalling call; it may outlive the test's wait, so it holds only the shared state.
  std::function<void()> call() const {
    return [shared = shared_] {
      std::unique_lock lock(shared->mutex);
      ++shared->entered;
      shared->changed.wait(lock, [&shared] { return shared->released; });
    };
  }
  int entered() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->entered;
  }
  void release() {
    std::lock_guard lock(shared_->mutex);
    shared_->released = true;
    shared_->changed.notify_all();
  }

 private:
  struct Shared {
    std::mutex mutex;
    std::condition_variable changed;
    int entered = 0;
    bool released = false;
  };
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

// Runs `io` until `done()` holds, at most `limit` (a failure limit); how long that took.
template <class Done>
Clock::duration run_until(boost::asio::io_context& io, Done done, Clock::duration limit = vellora::testing::kWaitLimit) {
  const auto began = Clock::now();
  while (!done() && Clock::now() - began < limit) {
    io.restart();
    io.run_for(std::chrono::milliseconds(10));
  }
  return Clock::now() - began;
}

inline bool has_state(const RecordingHub& recording, const std::string& state) {
  for (const auto& record : recording.records())
    if (record.state == state) return true;
  return false;
}

inline std::vector<std::string> states(const std::vector<StatusRecord>& records) {
  std::vector<std::string> out;
  for (const auto& r : records) out.push_back(r.error.empty() ? r.state : r.state + ": " + r.error);
  return out;
}

// A task whose every network call stalls (Stall) must not wait for it: its own time limit (1 s in
// the tests) ends the first attempt with `error`, and a cancellation during the next call ends it.
inline void expect_stall_gives_way(boost::asio::io_context& io, const RecordingHub& recording, const Stall& stall,
                                   const live::ServiceTaskHandle& handle, live::Service service, const std::string& error) {
  const auto limited = run_until(io, [&] { return has_state(recording, "error"); });
  EXPECT_EQ(states(recording.records()), (std::vector<std::string>{"connecting", "error: " + error}));
  EXPECT_LT(limited, std::chrono::seconds(5)) << "the limit is 1 s";

  run_until(io, [&] { return stall.entered() == 2; });  // the next attempt's call
  ASSERT_EQ(stall.entered(), 2);
  handle.cancel();
  recording.hub->status.with([service](live::StatusState& s) { ++s.generation[static_cast<std::size_t>(service)]; });
  const auto cancelled = run_until(io, [&] { return handle.finished(); });
  EXPECT_TRUE(handle.finished());
  EXPECT_LT(cancelled, std::chrono::seconds(1));
}

}  // namespace vellora::chat::testing
