#pragma once
// How the MCP server reaches the rest of the application. The server never touches windows,
// settings or the live-event channel directly; everything goes through these seven operations.
// Implementations are shared by every connection at once and keep no state of their own.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/expected.hpp"

namespace vellora::live {

struct InstalledCharacter {
  std::string id;
  std::string name;
};

class McpHost {
 public:
  virtual ~McpHost() = default;

  // 0: a copy of the character state the avatar window reported last (null before the first).
  virtual nlohmann::ordered_json read_reported_state() const = 0;
  // 1: "vask://command" with the value to the avatar window only; never waits for the stage.
  virtual void emit_character_command(const nlohmann::ordered_json& command) const = 0;
  // 2: the reported state's "characters" entries that carry a string id and a string name.
  virtual std::vector<InstalledCharacter> list_installed_characters() const = 0;
  // 3: patches the settings with {"character": id}; the patch's error text comes back unchanged.
  virtual Expected<void> select_character(const std::string& id) const = 0;
  // 4: a custom live event {name, text}, cleaned, on the live-event channel.
  virtual void raise_custom_event(const std::string& name, const std::string& text) const = 0;
  // 5: one live event built from a JSON object ("kind", "user", "text", "amount", "name");
  //    false when the object names no acceptable kind.
  virtual bool raise_event_from_json(const nlohmann::ordered_json& fields) const = 0;
  // 6: sends a "design" command that saves, and waits (holding no lock) until the avatar page has
  //    stored the design named `name` and the settings choose it; why not, otherwise.
  virtual Expected<void> save_design(const nlohmann::ordered_json& command, const std::string& name) const = 0;
};

}  // namespace vellora::live
