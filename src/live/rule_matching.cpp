// Matching one live event against the rules, filling "say" texts and the activity line.
#include <optional>

#include "live/rules.hpp"
#include "live/json_text.hpp"
#include "live/sanitize_text.hpp"

namespace vellora::live {
namespace {

using Json = nlohmann::ordered_json;

// Longest filled "say" text in characters, as sanitize_text counts them. A placeholder such as a
// long chat message is cut there too.
constexpr std::size_t kSayChars = 200;

// Folds only A–Z. Any other byte must match exactly, including every byte of a multibyte UTF-8
// character. So "Wave" equals "wave", but "É" does not equal "é". Gesture and custom names are
// compared this way against a needle that is only trimmed.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// The chat text lower-cased once per event, however many rules look at it.
class ChatView {
 public:
  // chat is null for every non-chat event. matches calls the lazy getters only after
  // event.is<Chat>() has passed, so the null pointer is never read.
  explicit ChatView(const LiveEvent::Chat* chat) : chat_(chat) {}
  const std::string& lower_text() {
    // Computed once on first use; later rules of the same event reuse the cached string.
    if (!lower_) lower_ = unicode_lower(chat_->text);
    return *lower_;
  }
  const std::string& lower_first_word() {
    if (!first_word_) {
      const std::string_view text = chat_->text;
      // With no space, find gives npos and substr(0, npos) keeps the whole text. A leading space
      // gives an empty first word, which never equals the non-empty needle matches requires.
      // Example: "!Hug @bob" gives "!hug".
      first_word_ = unicode_lower(text.substr(0, text.find(' ')));
    }
    return *first_word_;
  }

 private:
  const LiveEvent::Chat* chat_;
  std::optional<std::string> lower_;
  std::optional<std::string> first_word_;
};

// Each case checks the event's kind first, so a trigger never matches an event of another kind.
// Command and Contains also reject an empty needle, so a command that trims to nothing never
// fires.
bool matches(const Trigger& trigger, const LiveEvent& event, ChatView& chat) {
  switch (trigger.kind) {
    case TriggerKind::Command:
      // Exact comparison of two lower-cased strings; the needle was trimmed and lower-cased when
      // the rule was read.
      return event.is<LiveEvent::Chat>() && !trigger.needle.empty() && chat.lower_first_word() == trigger.needle;
    case TriggerKind::Contains:
      return event.is<LiveEvent::Chat>() && !trigger.needle.empty() &&
             chat.lower_text().find(trigger.needle) != std::string::npos;
    case TriggerKind::Chat:
      return event.is<LiveEvent::Chat>();
    case TriggerKind::Follow:
      return event.is<LiveEvent::Follow>();
    case TriggerKind::Subscribe:
      return event.is<LiveEvent::Subscribe>();
    case TriggerKind::Gift:
      return event.is<LiveEvent::Gift>();
    case TriggerKind::SuperChat:
      return event.is<LiveEvent::SuperChat>();
    case TriggerKind::Cheer: {
      const auto* cheer = event.as<LiveEvent::Cheer>();
      // min is inclusive: with min 100, a cheer of 100 bits fires and 99 does not. The default min
      // of 0 accepts every cheer.
      return cheer && cheer->bits >= trigger.min;
    }
    case TriggerKind::Raid: {
      const auto* raid = event.as<LiveEvent::Raid>();
      return raid && raid->viewers >= trigger.min;
    }
    case TriggerKind::Gesture: {
      const auto* gesture = event.as<LiveEvent::Gesture>();
      return gesture && equals_ignoring_ascii_case(trigger.needle, gesture->name);
    }
    case TriggerKind::Custom: {
      const auto* custom = event.as<LiveEvent::Custom>();
      return custom && equals_ignoring_ascii_case(trigger.needle, custom->name);
    }
  }
  // Reached only when trigger.kind holds a value outside the enumerators, since every case
  // returns.
  return false;
}

// The value of one placeholder for this event, or nothing when the event has no such name.
std::optional<std::string> placeholder(std::string_view key, const LiveEvent& event) {
  // Chosen per event kind at compile time. Gesture and custom events have no "user". Every other
  // kind offers "user", plus "text" or "amount" only where that kind carries them. A name the kind
  // lacks yields nullopt, and fill_placeholders then keeps the braces.
  return std::visit(
      [&](const auto& e) -> std::optional<std::string> {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, LiveEvent::Gesture>) {
          if (key == "name") return e.name;
        } else if constexpr (std::is_same_v<T, LiveEvent::Custom>) {
          if (key == "name") return e.name;
          if (key == "text") return e.text;
        } else {
          if (key == "user") return e.user;
          if constexpr (std::is_same_v<T, LiveEvent::Chat>) {
            if (key == "text") return e.text;
          } else if constexpr (std::is_same_v<T, LiveEvent::Subscribe>) {
            // Counts are written in decimal; a super chat's amount is already a string and is
            // inserted as is.
            if (key == "amount") return std::to_string(e.months);
          } else if constexpr (std::is_same_v<T, LiveEvent::Gift>) {
            if (key == "amount") return std::to_string(e.count);
          } else if constexpr (std::is_same_v<T, LiveEvent::Cheer>) {
            if (key == "amount") return std::to_string(e.bits);
            if (key == "text") return e.text;
          } else if constexpr (std::is_same_v<T, LiveEvent::Raid>) {
            if (key == "amount") return std::to_string(e.viewers);
          } else if constexpr (std::is_same_v<T, LiveEvent::SuperChat>) {
            if (key == "amount") return e.amount;
            if (key == "text") return e.text;
          }
        }
        return std::nullopt;
      },
      event.value);
}

// Placeholders are filled before sanitizing, so chat-supplied values are also collapsed and cut to
// 200 characters. The prefix and suffix built by make_rule_action surround the text as a JSON
// string, giving the whole action object without reparsing it.
std::shared_ptr<const std::string> say_payload(const RuleAction& action, const LiveEvent& event) {
  const std::string text = sanitize_text(fill_placeholders(action.say_text, event), kSayChars);
  auto payload = std::make_shared<std::string>();
  // The 2 is for the quotes around the JSON string.
  payload->reserve(action.say_prefix.size() + text.size() + 2 + action.say_suffix.size());
  *payload += action.say_prefix;
  append_json_string(*payload, text);  // sanitize_text gives valid UTF-8 without controls
  *payload += action.say_suffix;
  return payload;
}

}  // namespace

bool trigger_matches(const Trigger& trigger, const LiveEvent& event) {
  // Builds a ChatView of its own, so this single check shares no cached lower-casing with other
  // calls.
  ChatView chat(event.as<LiveEvent::Chat>());
  return matches(trigger, event, chat);
}

// Non-chat events carry no roles and always pass. For chat, Moderators accepts the broadcaster or
// a moderator, and Subscribers also accepts a subscriber.
bool audience_allows(Audience who, const LiveEvent& event) {
  const auto* chat = event.as<LiveEvent::Chat>();
  if (!chat) return true;
  switch (who) {
    case Audience::Everyone:
      return true;
    case Audience::Moderators:
      return chat->broadcaster || chat->moderator;
    case Audience::Subscribers:
      return chat->broadcaster || chat->moderator || chat->subscriber;
  }
  return true;
}

// A single left-to-right pass that pairs each "{" with the next "}" and looks up the text between
// them. Appended values are never rescanned. Example: "hi {user}, {x}" for a chat by ann gives "hi
// ann, {x}".
std::string fill_placeholders(std::string_view text, const LiveEvent& event) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto open = text.find('{', pos);
    if (open == std::string_view::npos) {
      out.append(text.substr(pos));
      break;
    }
    out.append(text.substr(pos, open - pos));
    const auto close = text.find('}', open + 1);
    // With no "}" left, this "{" is copied literally and scanning resumes after it, so "a {b"
    // stays "a {b".
    if (close == std::string_view::npos) {
      out.push_back('{');
      pos = open + 1;
      continue;
    }
    // The key runs up to the first "}". So "{{user}" looks up "{user", finds nothing and is kept
    // unchanged.
    const std::string_view key = text.substr(open + 1, close - open - 1);
    if (auto value = placeholder(key, event)) {
      out.append(*value);
    } else {
      out.push_back('{');
      out.append(key);
      out.push_back('}');
    }
    pos = close + 1;
  }
  return out;
}

// Rules are tried in book order, and each firing rule appends its actions in order. The shared
// ChatView lower-cases the chat text at most once however many rules test it.
std::vector<RuleCommand> collect_commands(RuleBook& book, const LiveEvent& event, MonotonicTime now) {
  std::vector<RuleCommand> commands;
  ChatView chat(event.as<LiveEvent::Chat>());
  for (const Rule& rule : book.rules) {
    if (!rule.enabled) continue;
    if (!matches(rule.trigger, event, chat)) continue;
    if (!audience_allows(rule.who, event)) continue;
    auto last = book.cooldowns.find(rule.id);
    // Elapsed time is compared in seconds. With cooldown 5, a rule that fired at t is skipped at
    // t+4.9 s and fires again at t+5 s. A rule with no entry fires at once, and a cooldown of 0
    // never blocks.
    if (last != book.cooldowns.end() &&
        std::chrono::duration<double>(now - last->second).count() < rule.cooldown)
      continue;
    // The firing time is stamped only after trigger, audience and cooldown all pass. An event
    // skipped by any check leaves the last firing time unchanged.
    if (last != book.cooldowns.end())
      last->second = now;
    else
      book.cooldowns.emplace(rule.id, now);
    // Applies the same bound as parse_rule, so no rule yields more than 8 commands even if its
    // actions vector is longer.
    const std::size_t count = std::min(rule.actions.size(), kMaxActionsPerRule);
    for (std::size_t i = 0; i < count; ++i) {
      const RuleAction& action = rule.actions[i];
      // Non-say actions share the payload string built when the rule was read; only say actions
      // allocate a new string per event.
      if (action.is_say)
        commands.push_back({say_payload(action, event)});
      else
        commands.push_back({action.payload});
    }
  }
  return commands;
}

// Uses the raw event fields without sanitize_text. Example: a raid by bob with 42 viewers gives
// "bob raided with 42".
std::string activity_line(const LiveEvent& event) {
  return std::visit(
      [](const auto& e) -> std::string {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, LiveEvent::Chat>) return e.user + ": " + e.text;
        if constexpr (std::is_same_v<T, LiveEvent::Follow>) return e.user + " followed";
        if constexpr (std::is_same_v<T, LiveEvent::Subscribe>)
          return e.user + " subscribed (" + std::to_string(e.months) + " mo)";
        if constexpr (std::is_same_v<T, LiveEvent::Gift>) return e.user + " gifted " + std::to_string(e.count);
        if constexpr (std::is_same_v<T, LiveEvent::Cheer>)
          return e.user + " cheered " + std::to_string(e.bits) + " bits";
        if constexpr (std::is_same_v<T, LiveEvent::Raid>) return e.user + " raided with " + std::to_string(e.viewers);
        if constexpr (std::is_same_v<T, LiveEvent::SuperChat>) return e.user + " sent " + e.amount;
        if constexpr (std::is_same_v<T, LiveEvent::Gesture>) return "gesture: " + e.name;
        if constexpr (std::is_same_v<T, LiveEvent::Custom>) return "custom: " + e.name;
      },
      event.value);
}

}  // namespace vellora::live
