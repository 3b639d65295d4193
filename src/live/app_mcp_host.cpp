#include "live/app_mcp_host.hpp"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "live/json_text.hpp"
#include "live/sanitize_text.hpp"

namespace vellora::live {
namespace {

using Json = nlohmann::ordered_json;

constexpr double kMaxAmount = std::numeric_limits<std::uint32_t>::max();

bool equals_ascii_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const char x = (a[i] >= 'A' && a[i] <= 'Z') ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
    if (x != b[i]) return false;
  }
  return true;
}

// A decimal floating-point text: sign, digits with an optional point and exponent, or inf/infinity/nan.
std::optional<double> read_float_text(std::string_view text) {
  std::string_view body = text;
  if (!body.empty() && (body.front() == '+' || body.front() == '-')) body.remove_prefix(1);
  if (equals_ascii_nocase(body, "inf") || equals_ascii_nocase(body, "infinity"))
    return text.front() == '-' ? -INFINITY : INFINITY;
  if (equals_ascii_nocase(body, "nan")) return NAN;
  std::size_t i = 0, digits = 0;
  while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i, ++digits;
  if (i < body.size() && body[i] == '.') {
    ++i;
    while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return std::nullopt;
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    ++i;
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
    const std::size_t exponent_start = i;
    while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i;
    if (i == exponent_start) return std::nullopt;
  }
  if (i != body.size()) return std::nullopt;
  return std::strtod(std::string(text).c_str(), nullptr);
}

std::uint32_t read_amount(const Json& fields) {
  const auto it = fields.find("amount");
  if (it == fields.end()) return 1;
  std::optional<double> value;
  if (it->is_number()) {
    value = it->get<double>();
  } else if (it->is_string()) {
    value = read_float_text(trim_unicode_white_space(it->get_ref<const std::string&>()));
  }
  if (!value) return 1;
  double v = *value;
  if (std::isnan(v) || v < 0) v = 0;
  v = std::trunc(v);
  const auto amount = v >= kMaxAmount ? std::numeric_limits<std::uint32_t>::max() : static_cast<std::uint32_t>(v);
  return amount == 0 ? 1 : amount;
}

std::string string_or_empty(const Json& fields, const char* key) {
  const auto it = fields.find(key);
  return it != fields.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool is_blank(std::string_view text) { return trim_unicode_white_space(text).empty(); }

}  // namespace

std::optional<LiveEvent> live_event_from_json(const Json& fields) {
  if (!fields.is_object()) return std::nullopt;
  const auto kind_it = fields.find("kind");
  if (kind_it == fields.end() || !kind_it->is_string()) return std::nullopt;
  const std::string& kind = kind_it->get_ref<const std::string&>();

  const std::uint32_t amount = read_amount(fields);
  std::string user = string_or_empty(fields, "user");
  if (is_blank(user)) user = "Viewer";

  std::optional<LiveEvent> event;
  if (kind == "chat") {
    event = LiveEvent::Chat{user, string_or_empty(fields, "text"), false, false, false};
  } else if (kind == "follow") {
    event = LiveEvent::Follow{user};
  } else if (kind == "subscribe") {
    event = LiveEvent::Subscribe{user, amount};
  } else if (kind == "gift") {
    event = LiveEvent::Gift{user, amount};
  } else if (kind == "cheer") {
    event = LiveEvent::Cheer{user, string_or_empty(fields, "text"), amount};
  } else if (kind == "raid") {
    event = LiveEvent::Raid{user, amount};
  } else if (kind == "custom") {
    const auto name = fields.find("name");
    if (name == fields.end() || !name->is_string() || is_blank(name->get_ref<const std::string&>()))
      return std::nullopt;
    event = LiveEvent::Custom{name->get<std::string>(), string_or_empty(fields, "text")};
  } else {
    return std::nullopt;
  }
  return sanitize_live_event(std::move(*event));
}

std::vector<InstalledCharacter> installed_characters_of(const Json& state) {
  std::vector<InstalledCharacter> out;
  if (!state.is_object()) return out;
  const auto characters = state.find("characters");
  if (characters == state.end() || !characters->is_array()) return out;
  for (const Json& entry : *characters) {
    if (!entry.is_object()) continue;
    const auto id = entry.find("id");
    const auto name = entry.find("name");
    if (id == entry.end() || name == entry.end() || !id->is_string() || !name->is_string()) continue;
    out.push_back({id->get<std::string>(), name->get<std::string>()});
  }
  return out;
}

Json AppMcpHost::read_reported_state() const { return app_.reported_state ? app_.reported_state() : Json(nullptr); }

void AppMcpHost::emit_character_command(const Json& command) const {
  if (app_.emit_to_avatar) app_.emit_to_avatar("vask://command", compact_json(command));
}

std::vector<InstalledCharacter> AppMcpHost::list_installed_characters() const {
  return installed_characters_of(read_reported_state());
}

Expected<void> AppMcpHost::select_character(const std::string& id) const {
  if (!app_.patch_settings) return fail("settings are not available");
  return app_.patch_settings(Json{{"character", id}});
}

void AppMcpHost::raise_custom_event(const std::string& name, const std::string& text) const {
  hub_->events_tx.send(sanitize_live_event(LiveEvent::Custom{name, text}));
}

bool AppMcpHost::raise_event_from_json(const Json& fields) const {
  auto event = live_event_from_json(fields);
  if (!event) return false;
  hub_->events_tx.send(std::move(*event));
  return true;
}

Expected<void> AppMcpHost::save_design(const Json& command, const std::string& name) const {
  if (!app_.save_design) return fail("designs are not available");
  return app_.save_design(command, name);
}

}  // namespace vellora::live
