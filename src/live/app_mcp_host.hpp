#pragma once
// The application's McpHost: reaches the core through the hub's hooks and the live-event channel.
#include <memory>

#include "live/live_hub.hpp"
#include "live/mcp_host.hpp"

namespace vellora::live {

class AppMcpHost final : public McpHost {
 public:
  AppMcpHost(LiveHostHooks app, std::shared_ptr<LiveHub> hub) : app_(std::move(app)), hub_(std::move(hub)) {}

  nlohmann::ordered_json read_reported_state() const override;
  void emit_character_command(const nlohmann::ordered_json& command) const override;
  std::vector<InstalledCharacter> list_installed_characters() const override;
  Expected<void> select_character(const std::string& id) const override;
  void raise_custom_event(const std::string& name, const std::string& text) const override;
  bool raise_event_from_json(const nlohmann::ordered_json& fields) const override;
  Expected<void> save_design(const nlohmann::ordered_json& command, const std::string& name) const override;

 private:
  LiveHostHooks app_;
  std::shared_ptr<LiveHub> hub_;
};

// The event raise_event_from_json would send (cleaned), or nothing for an unacceptable kind.
std::optional<LiveEvent> live_event_from_json(const nlohmann::ordered_json& fields);
// The character list of a state report.
std::vector<InstalledCharacter> installed_characters_of(const nlohmann::ordered_json& state);

}  // namespace vellora::live
