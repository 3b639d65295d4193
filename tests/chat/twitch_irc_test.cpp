/*
 * Checks the pure IRC layer of the Twitch client with no network: splitting a received buffer into
 * lines, parsing one line into tags, login, command and trailing, reading numeric tags, turning a
 * parsed message into a LineAction, and building the anonymous login. The helpers act and event_of
 * chain parse_irc_line into line_action, so every action test goes through the same parse path.
 * When a step yields nothing, they record a failure and hand back a placeholder, and the test's
 * own checks then fail on it. The tests share no state.
 */
#include "chat/twitch_irc.hpp"

#include <gtest/gtest.h>

namespace vellora::chat {
namespace {

using live::LiveEvent;

// A line that fails to parse yields Ignore, so a later holds_alternative or get check fails on its
// own rather than reading an empty optional.
LineAction act(std::string_view line) {
  auto message = parse_irc_line(line);
  EXPECT_TRUE(message.has_value()) << line;
  return message ? line_action(*message) : LineAction{action::Ignore{}};
}

// By value: the pointers that as<>() gives must outlive the action they came from.
LiveEvent event_of(const LineAction& action) {
  // get_if gives null when the action is not an Event; the Follow fallback still gives the caller
  // an event to inspect after the recorded failure.
  auto* event = std::get_if<action::Event>(&action);
  EXPECT_NE(event, nullptr);
  return event ? event->event : LiveEvent(LiveEvent::Follow{});
}

// Only CRLF ends a line, and empty pieces are dropped: "\r\n\r\nx\r\r\n" gives just "x", with the
// stray CR before the CRLF not kept. A piece of exactly kMaxIrcLineBytes is kept, one byte more is
// dropped, and a final piece with no CRLF ("end") is still returned.
TEST(TwitchLines, SplitsAtCrLfSkipsEmptyAndOverlongPieces) {
  EXPECT_EQ(split_irc_lines("a\r\nb\r\n"), (std::vector<std::string_view>{"a", "b"}));
  EXPECT_EQ(split_irc_lines("\r\n\r\nx\r\r\n"), (std::vector<std::string_view>{"x"}));
  EXPECT_EQ(split_irc_lines("one\ntwo"), (std::vector<std::string_view>{"one\ntwo"}));  // lone LF does not split
  std::string exact(kMaxIrcLineBytes, 'a');
  std::string over(kMaxIrcLineBytes + 1, 'b');
  const std::string message = exact + "\r\n" + over + "\r\nend";  // the views point into it
  auto lines = split_irc_lines(message);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].size(), kMaxIrcLineBytes);
  EXPECT_EQ(lines[1], "end");
}

TEST(TwitchLines, ParsesTagsPrefixCommandAndTrailing) {
  auto message = parse_irc_line(R"(@a=a\sb\:c\\d\n;flag;dup=1;dup=2;end=x\ :nick!nick@host PRIVMSG #chan :hello :there)");
  ASSERT_TRUE(message);
  EXPECT_EQ(message->tags.value("a"), "a b;c\\d ");
  EXPECT_EQ(message->tags.value("flag"), "");
  EXPECT_EQ(message->tags.value("dup"), "2");
  EXPECT_EQ(message->tags.value("end"), "x");  // a backslash at the very end is dropped
  EXPECT_EQ(message->login, "nick");
  EXPECT_EQ(message->command, "PRIVMSG");
  EXPECT_EQ(message->trailing, "hello :there");

  // A server prefix with no '!' becomes the login whole.
  auto bare = parse_irc_line(":tmi.twitch.tv 366 justinfan1 #chan :End of /NAMES list");
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->login, "tmi.twitch.tv");
  EXPECT_EQ(bare->command, "366");
  EXPECT_TRUE(bare->tags.empty());

  // A line that is only tags or only a prefix has no command and does not parse; a bare command
  // parses with an empty trailing.
  EXPECT_FALSE(parse_irc_line("@only-tags"));
  EXPECT_FALSE(parse_irc_line(":prefix-only"));
  auto no_trailing = parse_irc_line("RECONNECT");
  ASSERT_TRUE(no_trailing);
  EXPECT_EQ(no_trailing->command, "RECONNECT");
  EXPECT_EQ(no_trailing->trailing, "");
}

// Only digits with an optional leading '+' within the u32 range count. A minus sign, a lone sign,
// an empty value, trailing letters, 4294967296 and a missing key all give 0, so 0 cannot tell a
// missing tag from a real zero.
TEST(TwitchLines, TagAsU32) {
  IrcTags tags;
  for (auto [key, value] : {std::pair{"plain", "100"}, {"plus", "+7"}, {"minus", "-5"}, {"sign", "+"}, {"empty", ""},
                            {"word", "12a"}, {"max", "4294967295"}, {"over", "4294967296"}}) {
    tags.add(key, value);
  }
  EXPECT_EQ(tag_as_u32(tags, "plain"), 100u);
  EXPECT_EQ(tag_as_u32(tags, "plus"), 7u);
  EXPECT_EQ(tag_as_u32(tags, "max"), 4294967295u);
  for (auto key : {"minus", "sign", "empty", "word", "over", "missing"}) EXPECT_EQ(tag_as_u32(tags, key), 0u) << key;
}

// PING answers with its trailing, or with empty text when it has none. Numeric 366 means the
// channel was joined, RECONNECT asks for a new connection, and other numerics such as 001 are
// ignored. Commands match case-sensitively, so a lowercase privmsg is ignored.
TEST(TwitchActions, ControlLines) {
  auto pong = act("PING :tmi.twitch.tv");
  ASSERT_TRUE(std::holds_alternative<action::Pong>(pong));
  EXPECT_EQ(std::get<action::Pong>(pong).text, "tmi.twitch.tv");
  EXPECT_EQ(std::get<action::Pong>(act("PING")).text, "");
  EXPECT_TRUE(std::holds_alternative<action::Joined>(act(":tmi 366 x #c :End")));
  EXPECT_TRUE(std::holds_alternative<action::Reconnect>(act(":tmi.twitch.tv RECONNECT")));
  EXPECT_TRUE(std::holds_alternative<action::Ignore>(act(":tmi.twitch.tv 001 x :Welcome")));
  EXPECT_TRUE(std::holds_alternative<action::Ignore>(act("privmsg #c :lower-case command")));
}

TEST(TwitchActions, ChatMessagesAndCheers) {
  struct Case {
    const char* line;
    const char* user;
    const char* text;
    bool broadcaster, moderator, subscriber;
  };
  // The user is display-name, then the login tag, then the prefix nick. The CTCP ACTION wrapper is
  // stripped. Roles come from badges or the mod and subscriber tags, and founder counts as
  // subscriber. A bits value that reads as 0 (0, +, -3) leaves a plain chat. Whitespace is trimmed
  // and collapsed: "  spaced\tout  " becomes "spaced out".
  const Case cases[] = {
      {"@display-name=;login= :someone!someone@x PRIVMSG #c :hi", "someone", "hi", false, false, false},
      {"@display-name=Big;login=big :b PRIVMSG #c :\x01" "ACTION waves\x01\x01", "Big", "waves", false, false, false},
      {"@badges=moderator/1 :m PRIVMSG #c :x", "m", "x", false, true, false},
      {"@badges=broadcaster/1,subscriber/12 :b PRIVMSG #c :x", "b", "x", true, false, true},
      {"@mod=0;badges=vip/1 :v PRIVMSG #c :x", "v", "x", false, false, false},
      {"@mod=1;subscriber=1 :s PRIVMSG #c :x", "s", "x", false, true, true},
      {"@badges=founder/0 :f PRIVMSG #c :x", "f", "x", false, false, true},
      {"@bits=0 :n PRIVMSG #c :no cheer", "n", "no cheer", false, false, false},
      {"@bits=+ :n PRIVMSG #c :x", "n", "x", false, false, false},
      {"@bits=-3 :n PRIVMSG #c :x", "n", "x", false, false, false},
      {":n PRIVMSG #c :  spaced\tout  ", "n", "spaced out", false, false, false},
  };
  for (const auto& c : cases) {
    auto event = event_of(act(c.line));
    const auto* chat = event.as<LiveEvent::Chat>();
    ASSERT_NE(chat, nullptr) << c.line;
    EXPECT_EQ(chat->user, c.user) << c.line;
    EXPECT_EQ(chat->text, c.text) << c.line;
    EXPECT_EQ(chat->broadcaster, c.broadcaster) << c.line;
    EXPECT_EQ(chat->moderator, c.moderator) << c.line;
    EXPECT_EQ(chat->subscriber, c.subscriber) << c.line;
  }
  // A positive bits tag makes a Cheer, and the text keeps the Cheer100 token as sent.
  auto cheer_event = event_of(act("@bits=100;display-name=Rich :r PRIVMSG #c :Cheer100 go"));
  const auto* cheer = cheer_event.as<LiveEvent::Cheer>();
  ASSERT_NE(cheer, nullptr);
  EXPECT_EQ(cheer->user, "Rich");
  EXPECT_EQ(cheer->bits, 100u);
  EXPECT_EQ(cheer->text, "Cheer100 go");
}

TEST(TwitchActions, UserNotices) {
  auto months = [](const char* line) { return event_of(act(line)).as<LiveEvent::Subscribe>()->months; };
  // Months come from cumulative-months, and a value of 0 or a missing tag gives 1.
  EXPECT_EQ(months("@msg-id=sub;msg-param-cumulative-months=3 :t USERNOTICE #c"), 3u);
  EXPECT_EQ(months("@msg-id=resub;msg-param-cumulative-months=0 :t USERNOTICE #c :msg"), 1u);
  EXPECT_EQ(months("@msg-id=resub :t USERNOTICE #c"), 1u);

  auto count = [](const char* line) { return event_of(act(line)).as<LiveEvent::Gift>()->count; };
  // A single subgift counts 1 even when a mass-gift-count is present (9 here is not used); only
  // submysterygift reads the count.
  EXPECT_EQ(count("@msg-id=subgift;msg-param-mass-gift-count=9 :t USERNOTICE #c"), 1u);
  EXPECT_EQ(count("@msg-id=anonsubgift :t USERNOTICE #c"), 1u);
  EXPECT_EQ(count("@msg-id=submysterygift;msg-param-mass-gift-count=5 :t USERNOTICE #c"), 5u);
  EXPECT_EQ(count("@msg-id=anonsubmysterygift :t USERNOTICE #c"), 1u);

  // The raider's name comes from msg-param-displayName ahead of display-name, and viewers from
  // msg-param-viewerCount.
  auto raid_event =
      event_of(act("@msg-id=raid;msg-param-displayName=Raider;display-name=x;msg-param-viewerCount=42 :t USERNOTICE #c"));
  const auto* raid = raid_event.as<LiveEvent::Raid>();
  ASSERT_NE(raid, nullptr);
  EXPECT_EQ(raid->user, "Raider");
  EXPECT_EQ(raid->viewers, 42u);
  // Without the raid params, the user falls back to display-name and viewers read 0.
  auto quiet_event = event_of(act("@msg-id=raid;display-name=Fallback :t USERNOTICE #c"));
  const auto* quiet_raid = quiet_event.as<LiveEvent::Raid>();
  ASSERT_NE(quiet_raid, nullptr);
  EXPECT_EQ(quiet_raid->user, "Fallback");
  EXPECT_EQ(quiet_raid->viewers, 0u);

  // An unknown msg-id, or none at all, gives no event.
  EXPECT_TRUE(std::holds_alternative<action::Ignore>(act("@msg-id=bitsbadgetier :t USERNOTICE #c")));
  EXPECT_TRUE(std::holds_alternative<action::Ignore>(act(":t USERNOTICE #c")));
}

TEST(TwitchLogin, NickRangeAndLineOrder) {
  // Each u32, including 0 and the maximum, lands in justinfan10000 to justinfan89999, a range of
  // 80000 values.
  for (std::uint32_t value : {0u, 79999u, 80000u, 4294967295u}) {
    auto nick = anonymous_nick(value);
    ASSERT_EQ(nick.rfind("justinfan", 0), 0u);
    auto number = std::stoul(nick.substr(9));
    EXPECT_GE(number, 10000u);
    EXPECT_LE(number, 89999u);
  }
  // The CAP request must come before NICK and JOIN, and the channel gets its '#' added.
  EXPECT_EQ(login_lines("justinfan12345", "somechannel"),
            (std::vector<std::string>{"CAP REQ :twitch.tv/tags twitch.tv/commands", "NICK justinfan12345",
                                      "JOIN #somechannel"}));
}

}  // namespace
}  // namespace vellora::chat
