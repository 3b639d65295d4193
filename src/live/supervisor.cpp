// apply_live_settings: reads the live part of the settings and makes exactly the wanted service
// tasks run. A service restarts exactly when its config text changes.
#include <algorithm>

#include "live/app_mcp_host.hpp"
#include "live/live_hub.hpp"
#include "live/sanitize_text.hpp"

namespace vellora::live {
namespace {

// Walks nested object keys; a missing key or a non-object on the way gives null. So string_at and
// is_true_at treat wrong types as absent, giving an empty string or false.
const Json* find(const Json& settings, std::initializer_list<const char*> path) {
  const Json* node = &settings;
  for (const char* key : path) {
    if (!node->is_object()) return nullptr;
    auto it = node->find(key);
    if (it == node->end()) return nullptr;
    node = &*it;
  }
  return node;
}

std::string string_at(const Json& settings, std::initializer_list<const char*> path) {
  const Json* node = find(settings, path);
  return node && node->is_string() ? node->get<std::string>() : std::string();
}

bool is_true_at(const Json& settings, std::initializer_list<const char*> path) {
  const Json* node = find(settings, path);
  return node && node->is_boolean() && node->get<bool>();
}

// Compare, cancel and start. Returns nothing; afterwards slot.task is valid when a task is wanted.
template <class Start>
void reconcile(const std::shared_ptr<LiveHub>& hub, ServiceSlot& slot, Service service, const std::string& wanted,
               Start&& start) {
  // Equal config text means no restart. The empty string means off, so a service that stays off is
  // left untouched.
  if (wanted == slot.config) return;
  // A new generation first: whatever the old task still writes, even while it is being cancelled,
  // is dropped from now on.
  const std::uint64_t generation =
      hub->status.with([&](StatusState& s) { return ++s.generation[static_cast<std::size_t>(service)]; });
  // Only requests a stop without waiting, so the old and new task may briefly run side by side.
  slot.task.cancel();
  slot.task = ServiceTaskHandle();
  slot.config = wanted;
  // Off: the slot keeps an empty handle, which the caller's valid() check then reports as off or
  // error.
  if (wanted.empty()) return;
  slot.task = start(StatusReporter(hub, service, generation));
  // A starter that returns an empty handle still leaves a valid inert one. The caller then sets no
  // off status for a service that is wanted.
  if (!slot.task.valid()) slot.task = inert_service_task();
}

}  // namespace

// Accepts a name or a pasted page path. It trims, strips leading '#', keeps what follows the last
// '/' and lower-cases. " #Some_Chan " gives "some_chan", and "x/y/Foo" gives "foo".
std::string normalize_twitch_channel(std::string_view text) {
  std::string_view name = trim_unicode_white_space(text);
  while (!name.empty() && name.front() == '#') name.remove_prefix(1);
  if (const auto slash = name.rfind('/'); slash != std::string_view::npos) name = name.substr(slash + 1);
  return unicode_lower(name);
}

// 3 to 25 ASCII letters, digits or underscores.
bool is_valid_twitch_channel(std::string_view channel) {
  return channel.size() >= 3 && channel.size() <= 25 && std::all_of(channel.begin(), channel.end(), [](char c) {
           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
         });
}

// A missing, non-integer or out-of-range port gives kDefaultMcpPort. 5000.0, 80 and 70000 all give
// the default.
std::uint16_t read_mcp_port(const Json& settings) {
  const Json* port = find(settings, {"live", "mcp", "port"});
  if (!port || !port->is_number_integer()) return kDefaultMcpPort;
  if (port->is_number_unsigned()) {
    const auto value = port->get<std::uint64_t>();
    if (value >= 1024 && value <= 65535) return static_cast<std::uint16_t>(value);
  } else {
    const auto value = port->get<std::int64_t>();
    if (value >= 1024 && value <= 65535) return static_cast<std::uint16_t>(value);
  }
  return kDefaultMcpPort;
}

// Takes the same steps as reconcile for an empty config, under the services lock. A later
// apply_live_settings then sees a changed config and restarts a wanted service.
void clear_service_slot(LiveHub& hub, Service service) {
  hub.services.with([&](ServiceSlots& slots) {
    ServiceSlot& slot = slots[static_cast<std::size_t>(service)];
    hub.status.with([&](StatusState& s) { ++s.generation[static_cast<std::size_t>(service)]; });
    slot.task.cancel();
    slot.task = ServiceTaskHandle();
    slot.config.clear();
  });
}

// Rules are swapped under their own lock first. Then all three services are reconciled under the
// services lock, each against its last config text. A null hub does nothing.
void apply_live_settings(const std::shared_ptr<LiveHub>& hub, const Json& settings) {
  if (!hub) return;
  // 1. Rules (parsed before the lock; the swap itself is brief).
  const Json* rules_value = find(settings, {"rules"});
  // A missing or non-array "rules" empties the rule book and so clears every cooldown.
  std::vector<Rule> rules = rules_value ? parse_rules(*rules_value) : std::vector<Rule>();
  hub->rules.with([&](RuleBook& book) { replace_rules(book, std::move(rules)); });

  // 2-6. Services, under the services lock.
  hub->services.with([&](ServiceSlots& slots) {
    // Twitch.
    {
      const std::string channel = normalize_twitch_channel(string_at(settings, {"live", "twitch", "channel"}));
      const bool valid = is_valid_twitch_channel(channel);
      const bool enabled = is_true_at(settings, {"live", "twitch", "enabled"});
      // Enabled with an invalid name gives an empty config, which stops any running Twitch task.
      const std::string wanted = enabled && valid ? channel : std::string();
      ServiceSlot& slot = slots[static_cast<std::size_t>(Service::Twitch)];
      reconcile(hub, slot, Service::Twitch, wanted, [&](StatusReporter status) {
        if (!hub->tasks.twitch) return inert_service_task();
        return hub->tasks.twitch(TwitchTaskArgs{channel, hub->events_tx, hub, std::move(status)});
      });
      // With no task running, the enable flag chooses between error and off status.
      if (!slot.task.valid()) {
        if (enabled && !valid)
          set_service_status(*hub, "twitch", "error", "Enter a valid Twitch channel name.");
        else
          set_service_status(*hub, "twitch", "off");
      }
    }
    // YouTube.
    {
      const auto video_id = extract_youtube_video_id(string_at(settings, {"live", "youtube", "video"}));
      const std::string key(trim_unicode_white_space(string_at(settings, {"live", "youtube", "apiKey"})));
      const bool enabled = is_true_at(settings, {"live", "youtube", "enabled"});
      // Video id and key are joined with a newline, so changing either restarts the task. start
      // dereferences video_id only when this text is non-empty, which requires an id.
      const std::string wanted = enabled && !key.empty() && video_id ? *video_id + "\n" + key : std::string();
      ServiceSlot& slot = slots[static_cast<std::size_t>(Service::Youtube)];
      reconcile(hub, slot, Service::Youtube, wanted, [&](StatusReporter status) {
        if (!hub->tasks.youtube) return inert_service_task();
        return hub->tasks.youtube(YoutubeTaskArgs{*video_id, key, hub->events_tx, hub, std::move(status)});
      });
      // Enabled but lacking a link or key gives the error status.
      if (!slot.task.valid()) {
        if (enabled)
          set_service_status(*hub, "youtube", "error", "Enter the stream's link and your YouTube API key.");
        else
          set_service_status(*hub, "youtube", "off");
      }
    }
    // MCP server.
    {
      const std::uint16_t port = read_mcp_port(settings);
      const bool enabled = is_true_at(settings, {"live", "mcp", "enabled"});
      // Only the port forms the config text. The token is read on every call, but a token change
      // alone does not restart the server.
      const std::string wanted = enabled ? std::to_string(port) : std::string();
      const std::string token = read_mcp_token(*hub);
      ServiceSlot& slot = slots[static_cast<std::size_t>(Service::Mcp)];
      reconcile(hub, slot, Service::Mcp, wanted, [&](StatusReporter status) {
        if (!hub->tasks.mcp) return inert_service_task();
        // A new host is made for each start and handed to the task in McpTaskArgs.
        auto host = std::make_shared<AppMcpHost>(hub->app, hub);
        return hub->tasks.mcp(McpTaskArgs{hub, token, std::move(host), port, std::move(status)});
      });
      // The status shows the port even when the server is off or was not restarted.
      hub->status.with([&](StatusState& s) { s.object["mcp"]["port"] = port; });
      if (!slot.task.valid()) set_service_status(*hub, "mcp", "off");
    }
  });
}

}  // namespace vellora::live
