#pragma once
// The user's rules: when this happens, and the sender may set it off, and the rule has rested long
// enough, do these things. Read from the settings array "rules".
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "live/live_event.hpp"

namespace vellora::live {

using MonotonicTime = std::chrono::steady_clock::time_point;

enum class TriggerKind { Command, Contains, Chat, Follow, Subscribe, Gift, Cheer, Raid, SuperChat, Gesture, Custom };

struct Trigger {
  TriggerKind kind = TriggerKind::Chat;
  std::string text;        // "command" / "text" / "name" as stored
  std::string needle;      // command and contains: trimmed and lower-cased; gesture and custom: trimmed
  std::uint32_t min = 0;   // cheer and raid
};

enum class Audience { Everyone, Subscribers, Moderators };

inline constexpr std::size_t kMaxRules = 200;
inline constexpr std::size_t kMaxActionsPerRule = 8;
inline constexpr double kMaxCooldownSeconds = 86400.0;

// One action of a rule. Every action except "say" is passed on unchanged, so its payload text is
// made once when the rule is read; a "say" action is rebuilt per event with its text filled.
struct RuleAction {
  nlohmann::ordered_json value;
  std::shared_ptr<const std::string> payload;  // compact JSON of value
  bool is_say = false;
  // "say": the typed text, and the compact JSON around the new "text" value (which replaces the
  // key where it stands, or is added last).
  std::string say_text;
  std::string say_prefix;
  std::string say_suffix;
};
RuleAction make_rule_action(nlohmann::ordered_json value);

// One command to emit to the avatar window, as compact JSON text.
struct RuleCommand {
  std::shared_ptr<const std::string> payload;
  const std::string& text() const { return *payload; }
  nlohmann::ordered_json json() const { return nlohmann::ordered_json::parse(*payload); }
};

struct Rule {
  std::string id;
  std::string name;
  bool enabled = true;
  Trigger trigger;
  Audience who = Audience::Everyone;
  double cooldown = 0;  // seconds, already limited to 0..86400
  std::vector<RuleAction> actions;  // at most the first 8 kept
};

struct RuleBook {
  std::vector<Rule> rules;
  std::unordered_map<std::string, MonotonicTime> cooldowns;  // rule id -> last firing
};

// One element of "rules"; nothing when it is not a valid rule (wrong types, unknown trigger kind,
// missing or over-long id).
std::optional<Rule> parse_rule(const nlohmann::ordered_json& element);
// At most the first 200 elements, invalid ones skipped (they still count).
std::vector<Rule> parse_rules(const nlohmann::ordered_json& rules);
// Replaces the rules, keeping the cooldown times of ids that remain.
void replace_rules(RuleBook& book, std::vector<Rule> rules);

// Steps 2-5 of handling one event: the commands of every rule that fires, in rule order, with the
// "say" texts filled. Updates the cooldown map.
std::vector<RuleCommand> collect_commands(RuleBook& book, const LiveEvent& event, MonotonicTime now);

bool trigger_matches(const Trigger& trigger, const LiveEvent& event);
bool audience_allows(Audience who, const LiveEvent& event);
// Fills the event's placeholders; inserted values are never scanned again.
std::string fill_placeholders(std::string_view text, const LiveEvent& event);
// The activity log's line for the event.
std::string activity_line(const LiveEvent& event);

}  // namespace vellora::live
