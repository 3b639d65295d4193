/*
 * Test doubles that let a LiveHub run without real windows, services or wall time. EmitLog records
 * each emit under a mutex, so tests can read it while io threads write to it. ManualClock yields a
 * monotonic time that moves only when advance is called. TaskRecorder stands in for service
 * startup, keeping each task's handle and status reporter so tests can inspect or cancel them.
 * HubFixture wires all three into a hub through LiveHostHooks, with a new event channel whose
 * receiver it keeps for a test to hand over. Its hooks capture this, so they stay tied to the
 * fixture object that built them.
 */
#pragma once
// Shared helpers for the live tests: a hub whose emits are recorded and whose clock is manual.
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "live/live_event_channel.hpp"
#include "live/live_hub.hpp"

namespace vellora::live::testing {

struct Emitted {
  std::string target;  // "avatar" or "all"
  std::string event;
  std::string payload;
  // Parses the recorded payload on demand; nlohmann's parse throws if the payload is not valid
  // JSON.
  nlohmann::ordered_json json() const { return nlohmann::ordered_json::parse(payload); }
};

class EmitLog {
 public:
  void add(std::string target, std::string_view event, std::string payload) {
    std::lock_guard lock(mutex_);
    entries_.push_back({std::move(target), std::string(event), std::move(payload)});
  }
  // Returns a copy, so callers can index and iterate without holding the lock while emitters keep
  // adding.
  std::vector<Emitted> entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
  }
  // Counts entries by event name alone, whatever their target.
  std::size_t count(std::string_view event) const {
    std::lock_guard lock(mutex_);
    std::size_t n = 0;
    for (const auto& e : entries_) n += e.event == event;
    return n;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Emitted> entries_;
};

class ManualClock {
 public:
  // start_ is taken once at construction and the offset is kept in double seconds. Each read
  // converts the offset with duration_cast, which truncates to the clock's tick, so advance(0.5)
  // moves now() by half a second.
  MonotonicTime now() const { return start_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(offset_); }
  void advance(double seconds) { offset_ += std::chrono::duration<double>(seconds); }

 private:
  MonotonicTime start_ = std::chrono::steady_clock::now();
  // Accumulates all advance calls; nothing else changes this clock's reading.
  std::chrono::duration<double> offset_{0};
};

// Records every task start and lets the test cancel/finish them.
struct TaskRecorder {
  struct Started {
    std::string service;
    std::string config;  // channel / "id\nkey" / port
    std::string token;
    ServiceTaskHandle handle;
    StatusReporter status;
  };
  std::vector<Started> started;
  // Runs when a task is cancelled, with its status reporter: a task that still reports as it stops.
  std::function<void(const StatusReporter&)> on_cancel;

  // Each function records the start instead of running anything. Twitch stores the channel,
  // YouTube stores "video id, newline, key", and MCP stores the port as text plus its token.
  ServiceTaskFactory factory() {
    ServiceTaskFactory f;
    f.twitch = [this](TwitchTaskArgs args) { return add("twitch", args.channel, "", std::move(args.status)); };
    f.youtube = [this](YoutubeTaskArgs args) {
      return add("youtube", args.video_id + "\n" + args.api_key, "", std::move(args.status));
    };
    f.mcp = [this](McpTaskArgs args) {
      return add("mcp", std::to_string(args.port), args.token, std::move(args.status));
    };
    return f;
  }
  std::size_t count(std::string_view service) const {
    std::size_t n = 0;
    for (const auto& s : started) n += s.service == service;
    return n;
  }
  // Searches from the back for the most recent start of that service, or returns null. The pointer
  // points into started and is invalidated when another start is pushed.
  const Started* last(std::string_view service) const {
    for (auto it = started.rbegin(); it != started.rend(); ++it)
      if (it->service == service) return &*it;
    return nullptr;
  }

 private:
  // The cancel callback captures this task's own status reporter, so on_cancel can report on
  // behalf of exactly the task being cancelled.
  ServiceTaskHandle add(std::string service, std::string config, std::string token, StatusReporter status) {
    ServiceTaskHandle handle([this, status] {
      if (on_cancel) on_cancel(status);
    });
    started.push_back({std::move(service), std::move(config), std::move(token), handle, std::move(status)});
    return handle;
  }
};

struct HubFixture {
  EmitLog emits;
  ManualClock clock;
  TaskRecorder tasks;
  std::unique_ptr<LiveEventReceiver> receiver;
  std::shared_ptr<LiveHub> hub;
  nlohmann::ordered_json reported_state = nullptr;
  std::vector<nlohmann::ordered_json> patches;

  // The default token is 64 'a' characters, which the supervisor tests compare against the token
  // handed to the MCP task.
  explicit HubFixture(std::string token = std::string(64, 'a')) {
    auto [tx, rx] = make_live_event_channel();
    receiver = std::make_unique<LiveEventReceiver>(std::move(rx));
    LiveHostHooks hooks;
    hooks.emit_to_avatar = [this](std::string_view event, std::string payload) {
      emits.add("avatar", event, std::move(payload));
    };
    hooks.emit_all = [this](std::string_view event, std::string payload) {
      emits.add("all", event, std::move(payload));
    };
    hooks.reported_state = [this] { return reported_state; };
    // Records every patch and fails only when "character" equals "broken", so tests can reach both
    // outcomes.
    hooks.patch_settings = [this](const nlohmann::ordered_json& patch) -> Expected<void> {
      patches.push_back(patch);
      if (patch.contains("character") && patch["character"] == "broken") return fail("settings are too large");
      return {};
    };
    // The time source lambda makes every cooldown and timestamp in the hub follow the fixture's
    // ManualClock.
    hub = std::make_shared<LiveHub>(std::move(hooks), "/tmp/mcp-token", std::move(tx), std::move(token),
                                    tasks.factory(), [this] { return clock.now(); });
  }
};

}  // namespace vellora::live::testing
