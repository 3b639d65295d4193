/*
 * Parses Twitch IRC text. split_irc_lines cuts a WebSocket message into lines, and parse_irc_line
 * breaks each line into tags, login, command and trailing text. line_action maps the command to a
 * pong, a join notice, a live event, a reconnect or nothing. PRIVMSG becomes a chat line or a
 * cheer, and USERNOTICE a subscription, gift or raid, each passed through sanitize_live_event. Tag
 * values are kept as received and unescaped by get.
 */
#include "chat/twitch_irc.hpp"

#include <limits>

namespace vellora::chat {
namespace {

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The entries of the comma-separated "badges" tag, checked by name prefix.
bool has_badge(std::string_view badges, std::string_view prefix) {
  // For "moderator/1,subscriber/12" and prefix "subscriber/", the first entry fails and the second
  // matches.
  while (!badges.empty()) {
    auto comma = badges.find(',');
    auto entry = badges.substr(0, comma);
    if (starts_with(entry, prefix)) return true;
    if (comma == std::string_view::npos) break;
    badges.remove_prefix(comma + 1);
  }
  return false;
}

// A missing or zero count is treated as one.
std::uint32_t at_least_one(std::uint32_t value) { return value == 0 ? 1 : value; }

LineAction privmsg_action(const IrcMessage& message) {
  std::string_view text = message.trailing;
  static constexpr std::string_view kAction = "\x01" "ACTION ";
  std::string owned;
  // A CTCP ACTION keeps only its text: the prefix is cut here, and trailing \x01 bytes are cut by
  // trim_ctcp_end.
  if (text.size() >= kAction.size() && starts_with(text, kAction)) {
    owned = trim_ctcp_end(text.substr(kAction.size()));
  } else {
    owned = std::string(text);
  }
  auto badges = message.tags.value("badges");
  bool broadcaster = has_badge(badges, "broadcaster/");
  bool moderator = message.tags.value("mod") == "1" || has_badge(badges, "moderator/");
  bool subscriber = message.tags.value("subscriber") == "1" || has_badge(badges, "subscriber/") ||
                    has_badge(badges, "founder/");
  auto user = twitch_user_name(message.tags, message.login);
  auto bits = tag_as_u32(message.tags, "bits");
  // Any bits make it a cheer, which carries no role flags.
  live::LiveEvent event = bits > 0
                              ? live::LiveEvent(live::LiveEvent::Cheer{user, std::move(owned), bits})
                              : live::LiveEvent(live::LiveEvent::Chat{user, std::move(owned), broadcaster, moderator, subscriber});
  return action::Event{live::sanitize_live_event(std::move(event))};
}

LineAction usernotice_action(const IrcMessage& message) {
  auto id = message.tags.value("msg-id");
  auto user = twitch_user_name(message.tags, message.login);
  std::optional<live::LiveEvent> event;
  if (id == "sub" || id == "resub") {
    event = live::LiveEvent::Subscribe{user, at_least_one(tag_as_u32(message.tags, "msg-param-cumulative-months"))};
  } else if (id == "subgift" || id == "anonsubgift") {
    event = live::LiveEvent::Gift{user, 1};
  } else if (id == "submysterygift" || id == "anonsubmysterygift") {
    event = live::LiveEvent::Gift{user, at_least_one(tag_as_u32(message.tags, "msg-param-mass-gift-count"))};
  } else if (id == "raid") {
    // A raid names the raider from msg-param-displayName, falling back to the sender.
    auto raider = message.tags.value("msg-param-displayName");
    event = live::LiveEvent::Raid{raider.empty() ? user : std::move(raider),
                                  tag_as_u32(message.tags, "msg-param-viewerCount")};
  }
  // Other msg-id values are ignored.
  if (!event) return action::Ignore{};
  return action::Event{live::sanitize_live_event(std::move(*event))};
}

}  // namespace

std::vector<std::string_view> split_irc_lines(std::string_view message) {
  std::vector<std::string_view> lines;
  while (!message.empty()) {
    auto end = message.find("\r\n");
    auto piece = message.substr(0, end);
    while (!piece.empty() && (piece.back() == '\r' || piece.back() == '\n')) piece.remove_suffix(1);
    // Empty lines and lines over kMaxIrcLineBytes are dropped; "PING :x\r\n\r\nJOIN" gives "PING
    // :x" and "JOIN".
    if (!piece.empty() && piece.size() <= kMaxIrcLineBytes) lines.push_back(piece);
    if (end == std::string_view::npos) break;
    message.remove_prefix(end + 2);
  }
  return lines;
}

std::string unescape_tag_value(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    char c = value[i];
    if (c != '\\') {
      out.push_back(c);
      continue;
    }
    if (++i == value.size()) break;  // a lone backslash at the end is dropped
    // \s, \n and \r all become a space and \: a semicolon, so "a\sb\:c" gives "a b;c".
    switch (value[i]) {
      case 's':
      case 'n':
      case 'r':
        out.push_back(' ');
        break;
      case ':':
        out.push_back(';');
        break;
      default:
        out.push_back(value[i]);  // "\\" gives one backslash, any other escaped character itself
    }
  }
  return out;
}

// For "@badges=mod/1 :nick!nick@host PRIVMSG #chan :hi there" this gives tag badges=mod/1, login
// "nick", command "PRIVMSG" and trailing "hi there". A tag block or prefix with no space after it
// makes the line invalid.
std::optional<IrcMessage> parse_irc_line(std::string_view line) {
  IrcMessage message;
  if (starts_with(line, "@")) {
    auto space = line.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    auto block = line.substr(1, space - 1);
    while (true) {
      auto semicolon = block.find(';');
      auto piece = block.substr(0, semicolon);
      auto equals = piece.find('=');
      // A tag without '=' is kept with an empty value.
      message.tags.add(piece.substr(0, equals), equals == std::string_view::npos ? std::string_view() : piece.substr(equals + 1));
      if (semicolon == std::string_view::npos) break;
      block.remove_prefix(semicolon + 1);
    }
    line.remove_prefix(space + 1);
  }
  if (starts_with(line, ":")) {
    auto space = line.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    auto prefix = line.substr(1, space - 1);
    message.login = prefix.substr(0, prefix.find('!'));
    line.remove_prefix(space + 1);
  }
  // Everything after the first " :" is trailing text; the parameters between the command and it
  // are not kept.
  auto split = line.find(" :");
  std::string_view head = line;
  if (split != std::string_view::npos) {
    message.trailing = line.substr(split + 2);
    head = line.substr(0, split);
  }
  message.command = head.substr(0, head.find(' '));
  return message;
}

std::optional<std::string> IrcTags::get(std::string_view key) const {
  // Searches from the end, so for a repeated key the last value wins.
  for (auto it = pairs_.rbegin(); it != pairs_.rend(); ++it) {
    if (it->first == key) return unescape_tag_value(it->second);
  }
  return std::nullopt;
}

std::string twitch_user_name(const IrcTags& tags, std::string_view login) {
  // Order: the display-name tag, then the login tag, then the prefix login.
  if (auto display = tags.value("display-name"); !display.empty()) return display;
  if (auto name = tags.value("login"); !name.empty()) return name;
  return std::string(login);
}

// Accepts only an optional '+' followed by digits: "+42" gives 42, while "", "4x" or "4294967296"
// give 0.
std::uint32_t tag_as_u32(const IrcTags& tags, std::string_view key) {
  auto text = tags.value(key);
  std::string_view value = text;
  if (starts_with(value, "+")) value.remove_prefix(1);
  if (value.empty()) return 0;
  std::uint64_t number = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return 0;
    number = number * 10 + static_cast<std::uint64_t>(c - '0');
    // Checked after each digit, so the 64-bit total never goes past 4294967295 * 10 + 9.
    if (number > std::numeric_limits<std::uint32_t>::max()) return 0;
  }
  return static_cast<std::uint32_t>(number);
}

std::string trim_ctcp_end(std::string_view text) {
  while (!text.empty() && text.back() == '\x01') text.remove_suffix(1);
  return std::string(text);
}

LineAction line_action(const IrcMessage& message) {
  const auto& command = message.command;
  // The pong carries the ping's trailing text back.
  if (command == "PING") return action::Pong{std::string(message.trailing)};
  // 366 ends the channel's name list and is taken here as having joined.
  if (command == "366") return action::Joined{};
  if (command == "PRIVMSG") return privmsg_action(message);
  if (command == "USERNOTICE") return usernotice_action(message);
  if (command == "RECONNECT") return action::Reconnect{};
  return action::Ignore{};
}

std::string anonymous_nick(std::uint32_t random_value) {
  // Maps any value into 10000..89999; 123456 gives 123456 % 80000 + 10000 = 53456.
  return "justinfan" + std::to_string(random_value % 80000 + 10000);
}

// CAP asks for tags and commands before NICK and JOIN; no password line is sent.
std::vector<std::string> login_lines(std::string_view nick, std::string_view channel) {
  return {
      "CAP REQ :twitch.tv/tags twitch.tv/commands",
      "NICK " + std::string(nick),
      "JOIN #" + std::string(channel),
  };
}

}  // namespace vellora::chat
