// YouTube Data API replies: the body as received, under any status, then every field the poller reads.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "chat/youtube_chat.hpp"
#include "common/bounded_json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vellora::chat;
  if (size == 0) return 0;
  // The first byte picks the HTTP status the body came with.
  static constexpr long statuses[] = {200, 204, 400, 401, 403, 404, 429, 500, 503};
  const long status = statuses[data[0] % std::size(statuses)];
  const std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);
  std::optional<Json> json;
  if (auto parsed = vellora::parse_bounded_json<Json>(body)) json = std::move(*parsed);
  auto reply = youtube_reply(status, json);
  if (!reply) {
    is_fatal_youtube_error(reply.error());
    return 0;
  }
  polling_interval(*reply);
  next_page_token(*reply);
  active_live_chat_id(*reply);
  if (auto items = reply->find("items"); items != reply->end() && items->is_array()) {
    for (const auto& item : *items) map_youtube_message(item);
  }
  return 0;
}
