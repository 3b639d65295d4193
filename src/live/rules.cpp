// Reading rules from the settings array "rules".
#include <algorithm>
#include <limits>
#include <unordered_set>

#include "live/rules.hpp"
#include "live/json_text.hpp"
#include "live/sanitize_text.hpp"

namespace vellora::live {
namespace {

using Json = nlohmann::ordered_json;

// Measured in bytes, not characters. Longer ids and empty ids make the rule invalid.
constexpr std::size_t kMaxIdBytes = 64;

// Exact, case-sensitive lookup: "Chat" is no kind, so a rule using it is rejected.
std::optional<TriggerKind> trigger_kind(std::string_view kind) {
  static constexpr std::pair<std::string_view, TriggerKind> kinds[] = {
      {"command", TriggerKind::Command}, {"contains", TriggerKind::Contains}, {"chat", TriggerKind::Chat},
      {"follow", TriggerKind::Follow},   {"subscribe", TriggerKind::Subscribe}, {"gift", TriggerKind::Gift},
      {"cheer", TriggerKind::Cheer},     {"raid", TriggerKind::Raid},         {"superchat", TriggerKind::SuperChat},
      {"gesture", TriggerKind::Gesture}, {"custom", TriggerKind::Custom},
  };
  for (const auto& [name, value] : kinds)
    if (name == kind) return value;
  return std::nullopt;
}

// A whole number 0..4294967295, or nothing (the rule is then invalid).
std::optional<std::uint32_t> read_min(const Json& value) {
  // A parsed non-negative integer is stored as unsigned and a negative one as signed, so both
  // branches are needed. Floats such as 5.0 are rejected, and so is 4294967296.
  if (value.is_number_unsigned()) {
    const auto n = value.get<std::uint64_t>();
    if (n <= std::numeric_limits<std::uint32_t>::max()) return static_cast<std::uint32_t>(n);
    return std::nullopt;
  }
  if (value.is_number_integer()) {
    const auto n = value.get<std::int64_t>();
    if (n >= 0 && n <= std::numeric_limits<std::uint32_t>::max()) return static_cast<std::uint32_t>(n);
  }
  return std::nullopt;
}

// The trigger gets its kind plus only the fields that kind uses. A required key that is missing or
// not a string makes the trigger, and so the whole rule, invalid.
std::optional<Trigger> parse_trigger(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  auto kind_it = value.find("kind");
  if (kind_it == value.end() || !kind_it->is_string()) return std::nullopt;
  const auto kind = trigger_kind(kind_it->get_ref<const std::string&>());
  if (!kind) return std::nullopt;
  Trigger trigger;
  trigger.kind = *kind;
  // Keeps the text as typed in trigger.text; each kind derives its needle from it below.
  auto required_text = [&](const char* key) -> bool {
    auto it = value.find(key);
    if (it == value.end() || !it->is_string()) return false;
    trigger.text = it->get<std::string>();
    return true;
  };
  switch (*kind) {
    case TriggerKind::Command:
      if (!required_text("command")) return std::nullopt;
      // Trimmed and lower-cased here, so matching only lower-cases the chat side. "  !Hug "
      // becomes "!hug". Text made only of white space gives an empty needle, which never fires.
      trigger.needle = unicode_lower(trim_unicode_white_space(trigger.text));
      break;
    case TriggerKind::Contains:
      if (!required_text("text")) return std::nullopt;
      trigger.needle = unicode_lower(trim_unicode_white_space(trigger.text));
      break;
    case TriggerKind::Gesture:
    case TriggerKind::Custom:
      if (!required_text("name")) return std::nullopt;
      // Only trimmed; case is ignored later, for ASCII letters only.
      trigger.needle = std::string(trim_unicode_white_space(trigger.text));
      break;
    case TriggerKind::Cheer:
    case TriggerKind::Raid:
      // Optional: an absent min stays 0. A present min that is not a whole number in range rejects
      // the rule.
      if (auto it = value.find("min"); it != value.end()) {
        const auto min = read_min(*it);
        if (!min) return std::nullopt;
        trigger.min = *min;
      }
      break;
    default:
      break;
  }
  return trigger;
}

// Only these three exact lower-case strings are accepted; any other string or type rejects the
// rule.
std::optional<Audience> parse_audience(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  const auto& who = value.get_ref<const std::string&>();
  if (who == "everyone") return Audience::Everyone;
  if (who == "subscribers") return Audience::Subscribers;
  if (who == "moderators") return Audience::Moderators;
  return std::nullopt;
}

}  // namespace

// Keeps the action as value and gives every action a compact payload. A say action also gets
// prefix and suffix texts, so say_payload can splice a JSON string between them, keeping the
// object's member order. Example: {"type":"say","text":"hi {user}","voice":1} gives prefix
// {"type":"say","text": and suffix ,"voice":1}.
RuleAction make_rule_action(Json value) {
  RuleAction action;
  const auto type = value.is_object() ? value.find("type") : value.end();
  // A non-object, or an object whose type is not the string "say", is passed on only as its
  // payload.
  action.is_say = value.is_object() && type != value.end() && type->is_string() &&
                  type->get_ref<const std::string&>() == "say";
  action.payload = std::make_shared<const std::string>(compact_json(value));
  if (action.is_say) {
    const auto text = value.find("text");
    // A missing or non-string text leaves say_text empty, and the action then says an empty
    // string.
    if (text != value.end() && text->is_string()) action.say_text = text->get<std::string>();
    std::string* out = &action.say_prefix;
    bool first = true;
    *out += '{';
    // Writes one member to the current target, with a comma before all but the first.
    auto member = [&](const std::string& key, const Json& item) {
      if (!first) *out += ',';
      first = false;
      *out += compact_json(Json(key));
      *out += ':';
      *out += compact_json(item);
    };
    for (const auto& [key, item] : value.items()) {
      // The text member keeps its place but loses its value; writing switches to the suffix here.
      if (key == "text") {
        if (!first) *out += ',';
        first = false;
        *out += "\"text\":";
        out = &action.say_suffix;
        continue;
      }
      member(key, item);
    }
    // Example: {"type":"say"} gives prefix {"type":"say","text": and suffix }.
    if (out == &action.say_prefix) {  // no "text" yet: it goes last
      if (!first) *out += ',';
      *out += "\"text\":";
      out = &action.say_suffix;
    }
    *out += '}';
  }
  // Moved only after the payload and say parts have been built from it.
  action.value = std::move(value);
  return action;
}

// A present optional key of the wrong type rejects the whole rule instead of falling back. Absent
// optional keys keep the Rule defaults: enabled, everyone, no cooldown and no actions.
std::optional<Rule> parse_rule(const Json& element) {
  if (!element.is_object()) return std::nullopt;
  Rule rule;

  auto id = element.find("id");
  if (id == element.end() || !id->is_string()) return std::nullopt;
  rule.id = id->get<std::string>();
  if (rule.id.empty() || rule.id.size() > kMaxIdBytes) return std::nullopt;

  if (auto it = element.find("name"); it != element.end()) {
    if (!it->is_string()) return std::nullopt;
    rule.name = it->get<std::string>();
  }
  if (auto it = element.find("enabled"); it != element.end()) {
    if (!it->is_boolean()) return std::nullopt;
    rule.enabled = it->get<bool>();
  }
  auto trigger = element.find("trigger");
  if (trigger == element.end()) return std::nullopt;
  auto parsed_trigger = parse_trigger(*trigger);
  if (!parsed_trigger) return std::nullopt;
  rule.trigger = std::move(*parsed_trigger);

  if (auto it = element.find("who"); it != element.end()) {
    const auto who = parse_audience(*it);
    if (!who) return std::nullopt;
    rule.who = *who;
  }
  if (auto it = element.find("cooldown"); it != element.end()) {
    if (!it->is_number()) return std::nullopt;
    // Any number is accepted and clamped: -3 becomes 0 and 100000 becomes 86400.
    rule.cooldown = std::clamp(it->get<double>(), 0.0, kMaxCooldownSeconds);
  }
  if (auto it = element.find("actions"); it != element.end()) {
    if (!it->is_array()) return std::nullopt;
    // Actions past the eighth are dropped. Each kept element becomes an action, even one that is
    // not an object.
    const std::size_t count = std::min(it->size(), kMaxActionsPerRule);
    rule.actions.reserve(count);
    for (std::size_t i = 0; i < count; ++i) rule.actions.push_back(make_rule_action((*it)[i]));
  }
  return rule;
}

std::vector<Rule> parse_rules(const Json& rules) {
  std::vector<Rule> out;
  if (!rules.is_array()) return out;
  // Only the first 200 elements are examined, and an invalid one still uses up one of those
  // places.
  const std::size_t count = std::min(rules.size(), kMaxRules);
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i)
    if (auto rule = parse_rule(rules[i])) out.push_back(std::move(*rule));
  return out;
}

void replace_rules(RuleBook& book, std::vector<Rule> rules) {
  // Cooldown entries of ids that no longer exist are erased, so a rule that is removed and later
  // re-added starts fresh. A kept id keeps its last firing time even if its cooldown value
  // changed.
  std::unordered_set<std::string_view> ids;
  for (const auto& rule : rules) ids.insert(rule.id);
  std::erase_if(book.cooldowns, [&](const auto& entry) { return !ids.contains(entry.first); });
  book.rules = std::move(rules);
}

}  // namespace vellora::live
