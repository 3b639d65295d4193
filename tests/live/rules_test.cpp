/*
 * Tests the rule engine. parse_rule must validate and apply defaults, trigger_matches must respond
 * per trigger kind, and audience_allows must filter chat senders. collect_commands must honour
 * cooldowns, action caps and placeholder filling, and activity_line must give one line per event
 * kind. Rules are parsed from JSON into a RuleBook, whose cooldown table is keyed by rule id and
 * persists across collect_commands calls. Time is always passed in explicitly, so ManualClock or a
 * fixed MonotonicTime controls every cooldown check.
 */
#include <gtest/gtest.h>

#include "live/rules.hpp"
#include "live_test_support.hpp"

namespace vellora::live {
namespace {

using Json = nlohmann::ordered_json;

// The smallest rule that parses: an id and a follow trigger, with every other field left to its
// default.
Json follow_rule() { return Json{{"id", "r"}, {"trigger", {{"kind", "follow"}}}}; }

TEST(RuleParsing, WrongTypesDropTheWholeRule) {
  // Copies the minimal rule and overwrites one key, so each failing case differs from a valid rule
  // in just that field.
  const auto with = [](const char* key, Json value) {
    Json rule = follow_rule();
    rule[key] = std::move(value);
    return rule;
  };
  const struct {
    const char* name;
    Json rule;
    bool valid;
  } cases[] = {
      {"minimal", follow_rule(), true},
      {"not an object", Json::array(), false},
      {"id missing", Json{{"trigger", {{"kind", "follow"}}}}, false},
      {"id not a string", with("id", 5), false},
      {"enabled as text", with("enabled", "true"), false},
      {"cooldown as text", with("cooldown", "5"), false},
      {"cooldown fractional", with("cooldown", 2.5), true},
      {"actions not an array", with("actions", Json::object()), false},
      {"who unknown", with("who", "admins"), false},
      {"who moderators", with("who", "moderators"), true},
      {"name not a string", with("name", 1), false},
      {"trigger missing", Json{{"id", "r"}}, false},
      {"kind capitalised", with("trigger", {{"kind", "Follow"}}), false},
      {"kind unknown", with("trigger", {{"kind", "host"}}), false},
      {"command without its text", with("trigger", {{"kind", "command"}}), false},
      {"contains with a number", with("trigger", {{"kind", "contains"}, {"text", 3}}), false},
      {"gesture needs a name", with("trigger", {{"kind", "gesture"}}), false},
      {"cheer min absent", with("trigger", {{"kind", "cheer"}}), true},
      {"cheer min negative", with("trigger", {{"kind", "cheer"}, {"min", -1}}), false},
      {"raid min fractional", with("trigger", {{"kind", "raid"}, {"min", 1.5}}), false},
      {"raid min too large", with("trigger", {{"kind", "raid"}, {"min", 4294967296ull}}), false},
      {"raid min at the limit", with("trigger", {{"kind", "raid"}, {"min", 4294967295ull}}), true},
      {"extra keys ignored", with("trigger", {{"kind", "chat"}, {"extra", Json::array()}}), true},
  };
  // One bad field rejects the whole rule rather than being skipped. Only presence of a result is
  // checked here; the defaults follow below.
  for (const auto& c : cases) EXPECT_EQ(parse_rule(c.rule).has_value(), c.valid) << c.name;

  // With enabled, who and cooldown all absent, the rule is enabled, open to everyone and has no
  // cooldown.
  auto defaults = parse_rule(follow_rule());
  EXPECT_TRUE(defaults->enabled);
  EXPECT_EQ(defaults->who, Audience::Everyone);
  EXPECT_EQ(defaults->cooldown, 0);
  // Cooldown is clamped into 0 to 86400 seconds: 100000 becomes 86400 and -3 becomes 0.
  EXPECT_EQ(parse_rule(with("cooldown", 100000))->cooldown, 86400);
  EXPECT_EQ(parse_rule(with("cooldown", -3))->cooldown, 0);
}

// A rule that fails to parse records a test failure and yields a default Rule, so the caller still
// gets a value.
Rule rule_with(Json trigger) {
  auto rule = parse_rule(Json{{"id", "r"}, {"trigger", std::move(trigger)}});
  EXPECT_TRUE(rule.has_value());
  return rule.value_or(Rule{});
}

TEST(RuleMatching, EachTriggerKind) {
  // The Chat fields after text are broadcaster, moderator and subscriber, matching their use in
  // the audience test below. All three are false here.
  const LiveEvent chat = LiveEvent::Chat{"Ann", "!WAVE hello", false, false, false};
  const struct {
    const char* name;
    Json trigger;
    LiveEvent event;
    bool fires;
  } cases[] = {
      {"command, any case", {{"kind", "command"}, {"command", "!wave"}}, chat, true},
      {"command, padded rule", {{"kind", "command"}, {"command", "  !Wave "}}, chat, true},
      {"command, longer word", {{"kind", "command"}, {"command", "!wave"}}, LiveEvent::Chat{"A", "!wave2"}, false},
      {"command, not first word", {{"kind", "command"}, {"command", "!wave"}}, LiveEvent::Chat{"A", "say !wave"}, false},
      {"command with a space", {{"kind", "command"}, {"command", "! wave"}}, LiveEvent::Chat{"A", "! wave"}, false},
      {"empty command", {{"kind", "command"}, {"command", ""}}, LiveEvent::Chat{"A", ""}, false},
      {"command, Vietnamese", {{"kind", "command"}, {"command", "!CHÀO"}}, LiveEvent::Chat{"A", "!chào bạn"}, true},
      {"command on a cheer", {{"kind", "command"}, {"command", "!wave"}}, LiveEvent::Cheer{"A", "!wave", 5}, false},
      {"contains", {{"kind", "contains"}, {"text", "Hello"}}, LiveEvent::Chat{"A", "oh HELLO there"}, true},
      {"contains spaces only", {{"kind", "contains"}, {"text", "   "}}, LiveEvent::Chat{"A", "a   b"}, false},
      {"contains missing", {{"kind", "contains"}, {"text", "bye"}}, LiveEvent::Chat{"A", "hello"}, false},
      {"chat", {{"kind", "chat"}}, chat, true},
      {"chat on a follow", {{"kind", "chat"}}, LiveEvent::Follow{"A"}, false},
      {"follow", {{"kind", "follow"}}, LiveEvent::Follow{"A"}, true},
      {"subscribe", {{"kind", "subscribe"}}, LiveEvent::Subscribe{"A", 3}, true},
      {"gift", {{"kind", "gift"}}, LiveEvent::Gift{"A", 5}, true},
      {"gift on a subscribe", {{"kind", "gift"}}, LiveEvent::Subscribe{"A", 5}, false},
      {"superchat", {{"kind", "superchat"}}, LiveEvent::SuperChat{"A", "$5", ""}, true},
      {"cheer below min", {{"kind", "cheer"}, {"min", 100}}, LiveEvent::Cheer{"A", "", 99}, false},
      {"cheer at min", {{"kind", "cheer"}, {"min", 100}}, LiveEvent::Cheer{"A", "", 100}, true},
      {"cheer, no min", {{"kind", "cheer"}}, LiveEvent::Cheer{"A", "", 1}, true},
      {"raid at min", {{"kind", "raid"}, {"min", 10}}, LiveEvent::Raid{"A", 10}, true},
      {"raid below min", {{"kind", "raid"}, {"min", 10}}, LiveEvent::Raid{"A", 9}, false},
      {"gesture, ASCII case ignored", {{"kind", "gesture"}, {"name", " Thumb_Up "}}, LiveEvent::Gesture{"thumb_up"}, true},
      {"gesture, other name", {{"kind", "gesture"}, {"name", "Victory"}}, LiveEvent::Gesture{"thumb_up"}, false},
      {"gesture, non-ASCII case differs", {{"kind", "gesture"}, {"name", "À"}}, LiveEvent::Gesture{"à"}, false},
      {"custom", {{"kind", "custom"}, {"name", "Boom"}}, LiveEvent::Custom{"BOOM", ""}, true},
      {"custom on a gesture", {{"kind", "custom"}, {"name", "boom"}}, LiveEvent::Gesture{"boom"}, false},
  };
  // Commands match only the first word of chat, compared case-insensitively. Contains needs
  // non-blank text, and cheer and raid fire at or above their min. Gesture and custom names
  // compare without case, gestures ignoring ASCII case only.
  for (const auto& c : cases) EXPECT_EQ(trigger_matches(rule_with(c.trigger).trigger, c.event), c.fires) << c.name;
}

// Subscribers also admits moderators, and Moderators also admits the broadcaster. Events other
// than chat carry no roles and are allowed by every audience.
TEST(RuleMatching, AudiencesApplyToChatOnly) {
  const LiveEvent viewer = LiveEvent::Chat{"A", "x", false, false, false};
  const LiveEvent subscriber = LiveEvent::Chat{"A", "x", false, false, true};
  const LiveEvent moderator = LiveEvent::Chat{"A", "x", false, true, false};
  const LiveEvent broadcaster = LiveEvent::Chat{"A", "x", true, false, false};
  EXPECT_TRUE(audience_allows(Audience::Everyone, viewer));
  EXPECT_FALSE(audience_allows(Audience::Subscribers, viewer));
  EXPECT_TRUE(audience_allows(Audience::Subscribers, subscriber));
  EXPECT_TRUE(audience_allows(Audience::Subscribers, moderator));
  EXPECT_FALSE(audience_allows(Audience::Moderators, subscriber));
  EXPECT_TRUE(audience_allows(Audience::Moderators, moderator));
  EXPECT_TRUE(audience_allows(Audience::Moderators, broadcaster));
  EXPECT_TRUE(audience_allows(Audience::Moderators, LiveEvent::Follow{"A"}));
}

// Gathers each command's own "id" field, which is the action id ("a", "b" and so on), not the rule
// id.
std::vector<std::string> fired_ids(RuleBook& book, const LiveEvent& event, MonotonicTime now) {
  std::vector<std::string> ids;
  for (const auto& command : collect_commands(book, event, now)) ids.push_back(command.json()["id"].get<std::string>());
  return ids;
}

TEST(RuleCommands, CooldownsOnTheMonotonicClock) {
  testing::ManualClock clock;
  RuleBook book;
  // Chat fires rules wave (10 s), the first shared (5 s) and long (clamped to 86400 s). The second
  // shared is skipped because its id repeats, off is disabled, and mods needs a moderator sender.
  book.rules = parse_rules(Json::array({
      Json{{"id", "wave"}, {"trigger", {{"kind", "chat"}}}, {"cooldown", 10}, {"actions", {{{"type", "motion"}, {"id", "a"}}}}},
      Json{{"id", "shared"}, {"trigger", {{"kind", "chat"}}}, {"cooldown", 5}, {"actions", {{{"type", "motion"}, {"id", "b"}}}}},
      Json{{"id", "shared"}, {"trigger", {{"kind", "chat"}}}, {"cooldown", 5}, {"actions", {{{"type", "motion"}, {"id", "c"}}}}},
      Json{{"id", "long"}, {"trigger", {{"kind", "chat"}}}, {"cooldown", 100000}, {"actions", {{{"type", "motion"}, {"id", "d"}}}}},
      Json{{"id", "off"}, {"enabled", false}, {"trigger", {{"kind", "chat"}}}, {"actions", {{{"type", "motion"}, {"id", "e"}}}}},
      Json{{"id", "mods"}, {"who", "moderators"}, {"trigger", {{"kind", "chat"}}}, {"actions", {{{"type", "motion"}, {"id", "f"}}}}},
  }));
  const LiveEvent chat = LiveEvent::Chat{"Ann", "hi"};
  using V = std::vector<std::string>;
  EXPECT_EQ(fired_ids(book, chat, clock.now()), (V{"a", "b", "d"}));  // same id: only the first
  clock.advance(3);
  // At 3 s every fired rule is still resting.
  EXPECT_EQ(fired_ids(book, chat, clock.now()), V{});
  clock.advance(8);  // 11 s after the first
  EXPECT_EQ(fired_ids(book, chat, clock.now()), (V{"a", "b"}));
  clock.advance(86400);
  EXPECT_EQ(fired_ids(book, chat, clock.now()), (V{"a", "b", "d"}));  // 100,000 acts as 86,400
  // Forty-eight hours past the last call every cooldown has expired, and a moderator sender also
  // lets f fire.
  EXPECT_EQ(fired_ids(book, LiveEvent::Chat{"Mo", "x", false, true, false}, clock.now() + std::chrono::hours(48)),
            (V{"a", "b", "d", "f"}));
}

// The first rule has ten actions but yields eight, "0" to "7". The second rule's five actions
// follow, giving 13 commands.
TEST(RuleCommands, AtMostEightActionsAndSayTextsFilled) {
  Json actions = Json::array();
  for (int i = 0; i < 10; ++i) actions.push_back(Json{{"type", "motion"}, {"id", std::to_string(i)}});
  Json say_actions = Json::array({Json{{"type", "say"}, {"text", "Thanks {user}, you sent {amount}!"}, {"seconds", 4}},
                                  Json{{"type", "say"}, {"seconds", 2}},
                                  Json{{"type", "say"}, {"text", 7}},
                                  Json("free text"), Json{{"type", "expression"}, {"id", "{user}"}}});
  RuleBook book;
  book.rules = parse_rules(Json::array({Json{{"id", "many"}, {"trigger", {{"kind", "gift"}}}, {"actions", actions}},
                                        Json{{"id", "say"}, {"trigger", {{"kind", "gift"}}}, {"actions", say_actions}}}));
  const auto commands = collect_commands(book, LiveEvent::Gift{"Ann", 5}, MonotonicTime{});
  ASSERT_EQ(commands.size(), 13u);
  EXPECT_EQ(commands[7].json()["id"], "7");
  EXPECT_EQ(commands[8].text(), R"({"type":"say","text":"Thanks Ann, you sent 5!","seconds":4})");
  // A say without text gets an empty text appended after its other keys.
  EXPECT_EQ(commands[9].text(), R"({"type":"say","seconds":2,"text":""})");
  // A non-string text is replaced with an empty string in place.
  EXPECT_EQ(commands[10].text(), R"({"type":"say","text":""})");
  // An action that is not an object is passed through unchanged as its JSON text.
  EXPECT_EQ(commands[11].text(), "\"free text\"");
  EXPECT_EQ(commands[12].json()["id"], "{user}");  // only "say" texts are filled
}

// Only {user}, {amount}, {text} and {name} are recognised, and names are case-sensitive. Text that
// comes from the event is inserted verbatim and is not searched again, so the sneaky chat's braces
// survive.
TEST(RuleCommands, PlaceholdersAreFilledOnceAndNeverRescanned) {
  const LiveEvent gift = LiveEvent::Gift{"Ann", 5};
  const LiveEvent sneaky = LiveEvent::Chat{"{text}", "{user} {amount}"};
  const struct {
    std::string text;
    LiveEvent event;
    std::string expected;
  } cases[] = {
      {"Thanks {user}, you sent {amount}!", gift, "Thanks Ann, you sent 5!"},
      {"{User}", gift, "{User}"},
      {"{nothing}", gift, "{nothing}"},
      {"a { b", gift, "a { b"},
      {"{{user}", gift, "{{user}"},
      {"{user}}", gift, "Ann}"},
      {"{text}", gift, "{text}"},  // a gift has no text
      {"{user} said {text}", sneaky, "{text} said {user} {amount}"},
      {"{amount}", LiveEvent::SuperChat{"A", "$5.00", "x"}, "$5.00"},
      {"{amount} {text}", LiveEvent::Cheer{"A", "go", 100}, "100 go"},
      {"{amount}", LiveEvent::Raid{"A", 42}, "42"},
      {"{amount}", LiveEvent::Subscribe{"A", 3}, "3"},
      {"{name}/{user}", LiveEvent::Gesture{"victory"}, "victory/{user}"},
      {"{name}: {text}", LiveEvent::Custom{"boom", "big"}, "boom: big"},
      {"", gift, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(fill_placeholders(c.text, c.event), c.expected) << c.text;

  RuleBook book;
  book.rules = parse_rules(Json::array({Json{{"id", "r"}, {"trigger", {{"kind", "chat"}}},
                                             {"actions", {{{"type", "say"}, {"text", "  {text}\t{text} "}}}}}}));
  // The 150-character text fills both placeholders, giving 2 spaces, 150 w, a tab, 150 w and 1
  // space. Trimming and collapsing leave 301 characters, and the 200 cap keeps 150 + 1 + 49.
  const auto commands = collect_commands(book, LiveEvent::Chat{"A", std::string(150, 'w')}, MonotonicTime{});
  const auto said = commands.at(0).json()["text"].get<std::string>();
  EXPECT_EQ(said.size(), 200u);  // cut after filling, white space collapsed
  EXPECT_EQ(said, std::string(150, 'w') + " " + std::string(49, 'w'));
}

// Each event kind has its own wording; the amount shown is the event's count, bits, viewers or
// amount text.
TEST(ActivityLine, OnePerEventKind) {
  const struct {
    LiveEvent event;
    const char* line;
  } cases[] = {
      {LiveEvent::Chat{"Ann", "hi there"}, "Ann: hi there"},
      {LiveEvent::Follow{"Ann"}, "Ann followed"},
      {LiveEvent::Subscribe{"Ann", 3}, "Ann subscribed (3 mo)"},
      {LiveEvent::Gift{"Ann", 5}, "Ann gifted 5"},
      {LiveEvent::Cheer{"Ann", "yo", 100}, "Ann cheered 100 bits"},
      {LiveEvent::Raid{"Ann", 42}, "Ann raided with 42"},
      {LiveEvent::SuperChat{"Ann", "$5.00", "hey"}, "Ann sent $5.00"},
      {LiveEvent::Gesture{"thumb_up"}, "gesture: thumb_up"},
      {LiveEvent::Custom{"boom", "x"}, "custom: boom"},
  };
  for (const auto& c : cases) EXPECT_EQ(activity_line(c.event), c.line);
}

}  // namespace
}  // namespace vellora::live
