#pragma once
// Twitch chat over IRC: splitting received text into lines, parsing one line, and deciding what a
// line asks the connection to do. Pure functions; the connection lives in twitch_client.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "live/live_event.hpp"

namespace vellora::chat {

inline constexpr std::size_t kMaxIrcLineBytes = 16384;

// The tags of one line as written (values still escaped); values are unescaped when looked up,
// and a later duplicate key replaces an earlier one. Views into the line.
class IrcTags {
 public:
  void add(std::string_view key, std::string_view escaped_value) { pairs_.emplace_back(key, escaped_value); }
  std::optional<std::string> get(std::string_view key) const;
  std::string value(std::string_view key) const { return get(key).value_or(std::string()); }
  bool empty() const { return pairs_.empty(); }

 private:
  std::vector<std::pair<std::string_view, std::string_view>> pairs_;
};

// One parsed line; it refers into the line's text and must not outlive it.
struct IrcMessage {
  IrcTags tags;
  std::string_view login;     // prefix nick, empty without a prefix
  std::string_view command;
  std::string_view trailing;  // after the first " :", empty when there is none
};

// The lines of one WebSocket text message: split at CR LF, empty pieces skipped, trailing CR/LF
// removed, pieces over kMaxIrcLineBytes dropped.
std::vector<std::string_view> split_irc_lines(std::string_view message);

// Nothing for a line that cannot be parsed (tag block or prefix without a following space).
std::optional<IrcMessage> parse_irc_line(std::string_view line);

std::string unescape_tag_value(std::string_view value);
std::string twitch_user_name(const IrcTags& tags, std::string_view login);
std::uint32_t tag_as_u32(const IrcTags& tags, std::string_view key);
std::string trim_ctcp_end(std::string_view text);

namespace action {
struct Pong {
  std::string text;
};
struct Event {
  live::LiveEvent event;
};
struct Joined {};
struct Reconnect {};
struct Ignore {};
}  // namespace action
using LineAction = std::variant<action::Pong, action::Event, action::Joined, action::Reconnect, action::Ignore>;

// What one parsed line asks for. Events are already cleaned (sanitize_live_event).
LineAction line_action(const IrcMessage& message);

// "justinfan" and a number from 10000 to 89999 drawn from the 32-bit value.
std::string anonymous_nick(std::uint32_t random_value);
// The three login lines in order: CAP, NICK, JOIN.
std::vector<std::string> login_lines(std::string_view nick, std::string_view channel);

}  // namespace vellora::chat
