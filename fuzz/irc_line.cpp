// Twitch chat messages as the server sends them: lines, tags and the actions they lead to.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "chat/twitch_irc.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view message(reinterpret_cast<const char*>(data), size);
  for (auto line : vellora::chat::split_irc_lines(message)) {
    auto parsed = vellora::chat::parse_irc_line(line);
    if (parsed) vellora::chat::line_action(*parsed);
  }
  return 0;
}
