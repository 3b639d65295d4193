/*
 * A test double for live::McpHost that records every request the server makes so tests can inspect
 * it afterwards. The reported state comes from the constructor or from set_state, and the list of
 * installed characters is derived from its "characters" array. fail_selection_with and
 * fail_designs_with make select_character and save_design return that error, but the call is still
 * recorded first. Every member is guarded by one mutex, because the overrides may run on server
 * threads while the test reads the copying accessors. The overrides are const, so the recording
 * vectors are mutable.
 */
#pragma once
// An McpHost that records what the server asks of the application.
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "live/mcp_host.hpp"
#include "mcp/json.hpp"

namespace vellora::mcp::testing {

class FakeMcpHost final : public live::McpHost {
 public:
  struct RaisedCustom {
    std::string name;
    std::string text;
  };

  // With the default null state, list_installed_characters returns an empty list, because the
  // state is not an object.
  explicit FakeMcpHost(Json state = nullptr) : state_(std::move(state)) {}

  void set_state(Json state) {
    std::lock_guard lock(mutex_);
    state_ = std::move(state);
  }
  void fail_selection_with(std::string message) {
    std::lock_guard lock(mutex_);
    selection_error_ = std::move(message);
  }
  void fail_designs_with(std::string message) {
    std::lock_guard lock(mutex_);
    design_error_ = std::move(message);
  }
  // Kinds raise_event_from_json accepts; everything else gives false.
  void set_accepted_kinds(std::vector<std::string> kinds) {
    std::lock_guard lock(mutex_);
    accepted_kinds_ = std::move(kinds);
  }

  Json read_reported_state() const override {
    std::lock_guard lock(mutex_);
    // Counted even though the method is const, so a test can prove that a request never looked at
    // the state.
    ++state_reads_;
    return state_;
  }
  void emit_character_command(const Json& command) const override {
    std::lock_guard lock(mutex_);
    commands_.push_back(command);
  }
  std::vector<live::InstalledCharacter> list_installed_characters() const override {
    std::lock_guard lock(mutex_);
    std::vector<live::InstalledCharacter> list;
    // Returns nothing unless "characters" is an array. Entries without a string id and a string
    // name are skipped, so sample_state yields two characters: Miso and Bolt, but not the one
    // whose id is 5.
    if (!state_.is_object() || !state_.contains("characters") || !state_["characters"].is_array()) return list;
    for (const auto& entry : state_["characters"]) {
      if (entry.is_object() && entry.contains("id") && entry["id"].is_string() && entry.contains("name") &&
          entry["name"].is_string()) {
        list.push_back({entry["id"].get<std::string>(), entry["name"].get<std::string>()});
      }
    }
    return list;
  }
  Expected<void> select_character(const std::string& id) const override {
    std::lock_guard lock(mutex_);
    // The id is recorded before the configured error is checked, so a failed selection still
    // appears in selected() and counts in effects().
    selected_.push_back(id);
    if (selection_error_) return fail(*selection_error_);
    return {};
  }
  void raise_custom_event(const std::string& name, const std::string& text) const override {
    std::lock_guard lock(mutex_);
    customs_.push_back({name, text});
  }
  bool raise_event_from_json(const Json& fields) const override {
    std::lock_guard lock(mutex_);
    // A missing or non-string kind becomes the empty string, which is not in the default accepted
    // list, so such fields are refused.
    const auto kind = fields.is_object() && fields.contains("kind") && fields["kind"].is_string()
                          ? fields["kind"].get<std::string>()
                          : std::string();
    // Like the application's host: a custom event needs a name that is not blank.
    if (kind == "custom") {
      // A name of only spaces, tabs or line breaks counts as blank. For example,
      // {"kind":"custom","name":" \t"} is refused even though "custom" is an accepted kind.
      const bool named = fields.contains("name") && fields["name"].is_string() &&
                         fields["name"].get<std::string>().find_first_not_of(" \t\r\n") != std::string::npos;
      if (!named) return false;
    }
    // Only accepted events are recorded. Refused ones leave raised_json() and effects() unchanged.
    for (const auto& accepted : accepted_kinds_) {
      if (accepted == kind) {
        raised_json_.push_back(fields);
        return true;
      }
    }
    return false;
  }

  // Recorded as the command it sends.
  Expected<void> save_design(const Json& command, const std::string&) const override {
    std::lock_guard lock(mutex_);
    // Goes into the same list as emit_character_command, so tests see designs and character
    // commands in one order. The second argument is ignored.
    commands_.push_back(command);
    if (design_error_) return fail(*design_error_);
    return {};
  }

  // Each accessor returns a copy taken under the lock, so a test can read it while server threads
  // keep recording.
  std::vector<Json> commands() const {
    std::lock_guard lock(mutex_);
    return commands_;
  }
  std::vector<std::string> selected() const {
    std::lock_guard lock(mutex_);
    return selected_;
  }
  std::vector<RaisedCustom> customs() const {
    std::lock_guard lock(mutex_);
    return customs_;
  }
  std::vector<Json> raised_json() const {
    std::lock_guard lock(mutex_);
    return raised_json_;
  }
  int state_reads() const {
    std::lock_guard lock(mutex_);
    return state_reads_;
  }
  // How many host operations other than reading the state were made.
  std::size_t effects() const {
    std::lock_guard lock(mutex_);
    // The sum of the four recording lists. It is 0 only if no command, selection, custom event or
    // JSON event was recorded, whether it succeeded or failed.
    return commands_.size() + selected_.size() + customs_.size() + raised_json_.size();
  }

 private:
  mutable std::mutex mutex_;
  Json state_;
  std::optional<std::string> selection_error_;
  std::optional<std::string> design_error_;
  // The default kinds that raise_event_from_json accepts. set_accepted_kinds replaces the whole
  // list.
  std::vector<std::string> accepted_kinds_{"chat", "follow", "subscribe", "gift", "cheer", "raid", "custom"};
  mutable std::vector<Json> commands_;
  mutable std::vector<std::string> selected_;
  mutable std::vector<RaisedCustom> customs_;
  mutable std::vector<Json> raised_json_;
  mutable int state_reads_ = 0;
};

// A reported state with something of every kind.
inline Json sample_state() {
  // Valid entries sit next to ones that lack fields or have the wrong type: a param with no range,
  // an expression with no id, a slot with no variants, and a character whose id is a number.
  return Json::parse(R"({
    "character": {"id": "vask.miso", "name": "Miso"},
    "params": [{"id": "headYaw", "min": -30, "max": 30, "value": 0},
               {"id": "mouthOpen", "min": 0, "max": 1, "value": 0},
               {"id": "noRange"}],
    "palette": [{"key": "fur", "value": "#aa8866"}, {"key": "outfit", "value": "#3355ff"}],
    "slots": [{"id": "headwear", "variants": [{"id": "none"}, {"id": "cap"}]}, {"id": "badge", "variants": []}],
    "expressions": [{"id": "smile"}, {"id": "wink"}, {"name": "no id"}],
    "motions": [{"id": "wave"}, {"id": "nod"}],
    "activeExpression": null,
    "error": null,
    "characters": [{"id": "vask.miso", "name": "Miso"}, {"id": "vask.bolt", "name": "Bolt"}, {"id": 5, "name": "x"}]
  })");
}

}  // namespace vellora::mcp::testing
