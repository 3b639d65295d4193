/*
 * Implements the hub's status bookkeeping: service key lookup, the per-service status object, the
 * activity log, the MCP token, and publishing snapshots to every window. Status writes come either
 * unguarded from the supervisor or through a StatusReporter that checks its generation; both
 * publish afterwards, outside the status lock.
 */
#include "live/live_hub.hpp"

#include "live/json_text.hpp"

namespace vellora::live {

std::string_view service_key(Service service) {
  switch (service) {
    case Service::Twitch:
      return "twitch";
    case Service::Youtube:
      return "youtube";
    case Service::Mcp:
      return "mcp";
  }
  // Reached only for a value outside the enumerators.
  return "twitch";
}

std::optional<Service> service_from_key(std::string_view key) {
  // A linear scan; an unknown key yields nullopt.
  for (Service service : kServices)
    if (service_key(service) == key) return service;
  return std::nullopt;
}

Json initial_live_status() {
  Json status = Json::object();
  status["twitch"] = Json{{"state", "off"}, {"error", nullptr}};
  status["youtube"] = Json{{"state", "off"}, {"error", nullptr}};
  status["mcp"] = Json{{"state", "off"}, {"error", nullptr}, {"port", kDefaultMcpPort}};
  return status;
}

LiveHub::LiveHub(LiveHostHooks app_hooks, std::filesystem::path token_file, LiveEventSender sender, std::string token_text,
                 ServiceTaskFactory task_factory, MonotonicClock clock)
    : app(std::move(app_hooks)),
      token_path(std::move(token_file)),
      events_tx(std::move(sender)),
      status(StatusState{initial_live_status(), {}}),
      token(std::move(token_text)),
      tasks(std::move(task_factory)),
      clock_(std::move(clock)) {}

// Falls back to steady_clock when no clock was injected.
MonotonicTime LiveHub::now() const { return clock_ ? clock_() : std::chrono::steady_clock::now(); }

namespace {

void write_status(StatusState& state, Service service, std::string_view value, std::optional<std::string> error) {
  // operator[] creates the entry if the service is missing from the object.
  Json& entry = state.object[std::string(service_key(service))];
  entry["state"] = std::string(value);
  entry["error"] = error ? Json(std::move(*error)) : Json(nullptr);
}

}  // namespace

std::string live_status_snapshot_text(LiveHub& hub) {
  std::string text = hub.status.with([](const StatusState& s) { return compact_json(s.object); });
  // With a log holding the lines a and b, the finished text ends with ,"activity":["a","b"]} in
  // place of the original closing brace.
  text.pop_back();  // the closing brace; "activity" follows the three services
  text += ",\"activity\":[";
  // The status lock is already released here, so the two locks are never held together.
  hub.activity.with([&](const ActivityLog& log) {
    bool first = true;
    for (const auto& line : log) {
      if (!first) text.push_back(',');
      first = false;
      append_json_string(text, line);
    }
  });
  text += "]}";
  return text;
}

void publish_live_status(LiveHub& hub) {
  if (!hub.app.emit_all) return;
  hub.app.emit_all("vask://live-status", live_status_snapshot_text(hub));
}

void set_service_status(LiveHub& hub, std::string_view service, std::string_view state,
                        std::optional<std::string> error) {
  const auto which = service_from_key(service);
  // An unknown service key writes nothing and publishes nothing.
  if (!which) return;
  hub.status.with([&](StatusState& s) { write_status(s, *which, state, std::move(error)); });
  publish_live_status(hub);
}

bool StatusReporter::set(std::string_view state, std::optional<std::string> error) const {
  auto hub = hub_.lock();
  if (!hub) return false;
  const bool written = hub->status.with([&](StatusState& s) {
    // A reporter whose generation no longer matches its slot, such as one from a replaced task,
    // writes nothing.
    if (s.generation[static_cast<std::size_t>(service_)] != generation_) return false;
    write_status(s, service_, state, std::move(error));
    return true;
  });
  // Published after the status lock is released.
  if (written) publish_live_status(*hub);
  return written;
}

bool StatusReporter::current() const {
  auto hub = hub_.lock();
  if (!hub) return false;
  return hub->status.with(
      [&](const StatusState& s) { return s.generation[static_cast<std::size_t>(service_)] == generation_; });
}

Json live_status_snapshot(LiveHub& hub) {
  Json snapshot = hub.status.with([](const StatusState& s) { return s.object; });
  Json lines = hub.activity.with([](const ActivityLog& log) {
    Json array = Json::array();
    for (const auto& line : log) array.push_back(line);
    return array;
  });
  snapshot["activity"] = std::move(lines);
  return snapshot;
}

std::string read_mcp_token(LiveHub& hub) {
  // Returns a copy, so the caller holds no lock afterwards.
  return hub.token.with([](const std::string& t) { return t; });
}

void replace_mcp_token(LiveHub& hub, std::string token) {
  hub.token.with([&](std::string& t) { t = std::move(token); });
}

void push_activity(LiveHub& hub, std::string line) {
  hub.activity.with([&](ActivityLog& log) {
    // With kActivityLines at 40, the 41st push drops the oldest line.
    log.push_back(std::move(line));
    while (log.size() > kActivityLines) log.pop_front();
  });
}

}  // namespace vellora::live
