#pragma once
// The live-services hub: the one shared object of the live subsystem. It holds the active rules,
// the three service tasks (Twitch chat, YouTube chat, MCP server), their status, the activity log,
// the MCP token and the sender of the live-event channel. Built once at set-up, shared by pointer.
//
// Locks: every locked field has its own mutex. Only apply_live_settings holds two at once:
// `services` first, then briefly `status` or `token` inside it. Everybody else holds one at a time.
// Emits only post (they never wait on the main thread), so emitting under a lock is safe.
#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/expected.hpp"
#include "live/live_event.hpp"
#include "live/mcp_host.hpp"
#include "live/rules.hpp"
#include "live/service_task.hpp"

namespace vellora::live {

using Json = nlohmann::ordered_json;

// What the hub needs of the application, wired by the core. Every member may be left empty
// (then it does nothing / gives null). The emits must only post, never wait on the main thread.
struct LiveHostHooks {
  // "vask://command" (payload compact JSON) to the window labelled "avatar" only.
  std::function<void(std::string_view event, std::string payload_json)> emit_to_avatar;
  // "vask://live-status" to every window.
  std::function<void(std::string_view event, std::string payload_json)> emit_all;
  // A copy of the last reported character state (null before the first report).
  std::function<Json()> reported_state;
  // patch_settings: merges the patch, saves, applies; an error text on failure.
  std::function<Expected<void>(const Json& patch)> patch_settings;
  // Sends a saving "design" command to the avatar window and waits until the design is saved.
  std::function<Expected<void>(const Json& command, const std::string& name)> save_design;
};

enum class Service : std::size_t { Twitch = 0, Youtube = 1, Mcp = 2 };
inline constexpr std::array<Service, 3> kServices{Service::Twitch, Service::Youtube, Service::Mcp};
std::string_view service_key(Service service);  // "twitch", "youtube", "mcp"
std::optional<Service> service_from_key(std::string_view key);

inline constexpr std::uint16_t kDefaultMcpPort = 47821;
inline constexpr std::size_t kActivityLines = 40;

class LiveHub;

// A service task's way to report its status. Writes are checked against the slot's generation
// under the status lock, so a task that was cancelled (or replaced) writes nothing further.
class StatusReporter {
 public:
  StatusReporter() = default;
  StatusReporter(std::weak_ptr<LiveHub> hub, Service service, std::uint64_t generation)
      : hub_(std::move(hub)), service_(service), generation_(generation) {}

  // "connecting", "connected" or "error" with its text; publishes "vask://live-status".
  // Returns false when the write was dropped (task no longer current, or hub gone).
  bool set(std::string_view state, std::optional<std::string> error = std::nullopt) const;
  bool current() const;  // still the slot's task

  Service service() const { return service_; }
  std::uint64_t generation() const { return generation_; }

 private:
  std::weak_ptr<LiveHub> hub_;
  Service service_ = Service::Twitch;
  std::uint64_t generation_ = 0;
};

// What each task is started with.
struct TwitchTaskArgs {
  std::string channel;  // normalised, valid
  LiveEventSender events;
  std::shared_ptr<LiveHub> hub;
  StatusReporter status;
};
struct YoutubeTaskArgs {
  std::string video_id;
  std::string api_key;
  LiveEventSender events;
  std::shared_ptr<LiveHub> hub;
  StatusReporter status;
};
struct McpTaskArgs {
  std::shared_ptr<LiveHub> hub;
  std::string token;              // copy of the token at start
  std::shared_ptr<McpHost> host;  // a fresh AppMcpHost
  std::uint16_t port = kDefaultMcpPort;
  StatusReporter status;
  // The server builds its own fresh request limiter (full bucket) when it starts.
};

// The seam through which the service tasks are started. An empty member starts an inert task
// (nothing runs, status stays as it is), so the hub works before the services exist.
struct ServiceTaskFactory {
  std::function<ServiceTaskHandle(TwitchTaskArgs)> twitch;
  std::function<ServiceTaskHandle(YoutubeTaskArgs)> youtube;
  std::function<ServiceTaskHandle(McpTaskArgs)> mcp;
};

struct ServiceSlot {
  std::string config;       // what the task was started with; empty: no task wanted
  ServiceTaskHandle task;   // kept after the task ended by itself, until config changes
};
using ServiceSlots = std::array<ServiceSlot, 3>;  // twitch, youtube, mcp

struct StatusState {
  Json object;                                  // {"twitch":{state,error},"youtube":{...},"mcp":{...,port}}
  std::array<std::uint64_t, 3> generation{};    // current task generation per slot
};

using ActivityLog = std::deque<std::string>;
using MonotonicClock = std::function<MonotonicTime()>;

template <class T>
class Locked {
 public:
  Locked() = default;
  explicit Locked(T value) : value_(std::move(value)) {}
  template <class F>
  decltype(auto) with(F&& f) {
    std::lock_guard lock(mutex_);
    return std::forward<F>(f)(value_);
  }
  template <class F>
  decltype(auto) with(F&& f) const {
    std::lock_guard lock(mutex_);
    return std::forward<F>(f)(value_);
  }

 private:
  mutable std::mutex mutex_;
  T value_{};
};

class LiveHub {
 public:
  LiveHub(LiveHostHooks app, std::filesystem::path token_path, LiveEventSender events_tx, std::string token,
          ServiceTaskFactory tasks = {}, MonotonicClock clock = {});
  LiveHub(const LiveHub&) = delete;
  LiveHub& operator=(const LiveHub&) = delete;

  const LiveHostHooks app;
  const std::filesystem::path token_path;
  const LiveEventSender events_tx;
  Locked<RuleBook> rules;
  Locked<ServiceSlots> services;
  Locked<StatusState> status;
  Locked<ActivityLog> activity;
  Locked<std::string> token;

  const ServiceTaskFactory tasks;
  MonotonicTime now() const;  // the monotonic clock (injected in tests)

 private:
  MonotonicClock clock_;
};

// The initial status object, members in order.
Json initial_live_status();

// The supervisor: reads the live settings, replaces the rules (keeping cooldowns of kept ids), and
// starts, restarts or stops each service whose config text changed. Never fails.
void apply_live_settings(const std::shared_ptr<LiveHub>& hub, const Json& settings);

// Unguarded status write (the supervisor's own "off" and validation errors), then publishes.
void set_service_status(LiveHub& hub, std::string_view service, std::string_view state,
                        std::optional<std::string> error = std::nullopt);
// The status object plus "activity" (oldest first). Takes the status and activity locks one after
// the other.
Json live_status_snapshot(LiveHub& hub);
// The same as compact JSON text (what "vask://live-status" carries).
std::string live_status_snapshot_text(LiveHub& hub);
std::string read_mcp_token(LiveHub& hub);
void replace_mcp_token(LiveHub& hub, std::string token);
void push_activity(LiveHub& hub, std::string line);
// Forcing a restart: clears the slot's config and cancels its task, so the next
// apply_live_settings starts the service afresh (used after the MCP token changes).
void clear_service_slot(LiveHub& hub, Service service);
// Emits "vask://live-status" with a fresh snapshot to every window.
void publish_live_status(LiveHub& hub);

// Validation helpers of the supervisor.
std::string normalize_twitch_channel(std::string_view text);
bool is_valid_twitch_channel(std::string_view channel);
bool is_video_id(std::string_view text);
std::optional<std::string> extract_youtube_video_id(std::string_view text);
std::uint16_t read_mcp_port(const Json& settings);

}  // namespace vellora::live
