/*
 * Builds the YouTube Data API request URLs, turns an HTTP status and parsed body into either the
 * JSON value or a text for the user, and reads from replies the fields the poller needs: the
 * polling interval, the next page token, the active chat id, and each chat item as a LiveEvent.
 * The helpers at, text_at, true_at and count_at read one member by JSON pointer and fall back to
 * nothing, an empty string, false or 1 when the member is missing or has another type.
 * is_fatal_youtube_error matches words from the texts youtube_reply writes, so the two change
 * together.
 */
#include "chat/youtube_chat.hpp"

#include <algorithm>
#include <cstdint>

namespace vellora::chat {
namespace {

// The pointer walks object keys and array indexes ("/items/0/..."); nullptr as soon as one step is
// missing.
const Json* at(const Json& value, const char* pointer) {
  Json::json_pointer path(pointer);
  return value.contains(path) ? &value.at(path) : nullptr;
}

std::string text_at(const Json& value, const char* pointer) {
  const auto* member = at(value, pointer);
  return member && member->is_string() ? member->get<std::string>() : std::string();
}

bool true_at(const Json& value, const char* pointer) {
  const auto* member = at(value, pointer);
  return member && member->is_boolean() && member->get<bool>();
}

// A non-negative JSON integer as u32 (higher bits dropped); anything else gives 1.
std::uint32_t count_at(const Json& value, const char* pointer) {
  const auto* member = at(value, pointer);
  // An unsigned value keeps only its low 32 bits: 4294967297 gives 1.
  if (member && member->is_number_unsigned()) return static_cast<std::uint32_t>(member->get<std::uint64_t>());
  // A negative integer gives the fallback 1, just as a missing member does.
  if (member && member->is_number_integer() && member->get<std::int64_t>() >= 0) {
    return static_cast<std::uint32_t>(member->get<std::int64_t>());
  }
  return 1;
}

}  // namespace

std::string form_encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Each byte is encoded on its own, so a two-byte UTF-8 character becomes two %XX groups.
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' || c == '-' ||
        c == '.' || c == '_') {
      out.push_back(static_cast<char>(c));
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      out.push_back('%');
      // High nibble first: '/' (0x2F) becomes "%2F".
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

std::string youtube_url(std::string_view base, std::string_view path, const QueryPairs& pairs) {
  std::string url(base);
  url += '/';
  url += path;
  char separator = '?';
  for (const auto& [key, value] : pairs) {
    url += separator;
    url += form_encode(key);
    url += '=';
    url += form_encode(value);
    separator = '&';
  }
  return url;
}

QueryPairs lookup_pairs(const std::string& video_id, const std::string& api_key) {
  return {{"part", "liveStreamingDetails"}, {"id", video_id}, {"key", api_key}};
}

QueryPairs messages_pairs(const std::string& chat_id, const std::string& api_key, const std::string& page_token) {
  QueryPairs pairs{{"liveChatId", chat_id}, {"part", "snippet,authorDetails"}, {"maxResults", "200"}, {"key", api_key}};
  // Without a token the request asks for the chat from its start.
  if (!page_token.empty()) pairs.emplace_back("pageToken", page_token);
  return pairs;
}

Expected<Json> youtube_reply(long status, const std::optional<Json>& body_json) {
  if (!body_json) return fail("YouTube sent an unreadable reply.");
  if (status >= 200 && status <= 299) return *body_json;
  // The reason comes from the first entry of error.errors. When it is missing it is empty and
  // falls through to the generic text carrying the status.
  auto reason = text_at(*body_json, "/error/errors/0/reason");
  if (reason == "forbidden" || reason == "accessNotConfigured") {
    return fail("The API key is not allowed to use the YouTube Data API.");
  }
  // These two reasons count as a rejected key only with status 400; under any other status they
  // get the generic text.
  if ((reason == "keyInvalid" || reason == "badRequest") && status == 400) return fail("YouTube rejected the API key.");
  if (reason == "quotaExceeded" || reason == "dailyLimitExceeded") return fail("The API key has used its daily quota.");
  if (reason == "liveChatEnded") return fail("That stream's chat has ended.");
  if (reason == "liveChatNotFound") return fail("That stream has no live chat.");
  return fail("YouTube returned an error (" + std::to_string(status) + ").");
}

bool is_fatal_youtube_error(std::string_view text) {
  // Matches youtube_reply's texts for a refused key, an ended chat and a missing chat, and the
  // poller's "not live, or has no live chat" text. Quota, generic and network errors do not match,
  // so they are retried.
  for (std::string_view word : {"rejected", "ended", "no live chat", "not allowed"}) {
    if (text.find(word) != std::string_view::npos) return true;
  }
  return false;
}

std::chrono::milliseconds polling_interval(const Json& reply) {
  constexpr std::int64_t kFallback = 5'000;
  const Json* member = reply.is_object() && reply.contains("pollingIntervalMillis") ? &reply["pollingIntervalMillis"] : nullptr;
  std::int64_t millis = kFallback;
  // A large unsigned value is capped before the cast, so it cannot wrap negative. Negative or
  // fractional values keep the 5000 ms fallback.
  if (member && member->is_number_unsigned()) {
    auto value = member->get<std::uint64_t>();
    millis = value > 60'000 ? 60'000 : static_cast<std::int64_t>(value);
  } else if (member && member->is_number_integer() && member->get<std::int64_t>() >= 0) {
    millis = member->get<std::int64_t>();
  }
  // 500 becomes 2000, 8000 stays 8000, and a missing member gives 5000.
  return std::chrono::milliseconds(std::clamp<std::int64_t>(millis, 2'000, 60'000));
}

std::string next_page_token(const Json& reply) {
  // A reply that is not an object gives an empty token, so the next request starts over without
  // pageToken.
  return reply.is_object() ? text_at(reply, "/nextPageToken") : std::string();
}

std::optional<std::string> active_live_chat_id(const Json& lookup) {
  // Only the first item of the lookup is read; a missing or non-string id gives nothing.
  const auto* id = at(lookup, "/items/0/liveStreamingDetails/activeLiveChatId");
  if (!id || !id->is_string()) return std::nullopt;
  return id->get<std::string>();
}

std::optional<live::LiveEvent> map_youtube_message(const Json& item) {
  using live::LiveEvent;
  auto user = text_at(item, "/authorDetails/displayName");
  auto type = text_at(item, "/snippet/type");
  std::optional<LiveEvent> event;
  // The snippet type picks the event kind. Any other type gives nothing and is dropped. A
  // membership count that is missing or negative reads as 1 through count_at.
  if (type == "textMessageEvent") {
    event = LiveEvent::Chat{user, text_at(item, "/snippet/displayMessage"), true_at(item, "/authorDetails/isChatOwner"),
                            true_at(item, "/authorDetails/isChatModerator"), true_at(item, "/authorDetails/isChatSponsor")};
  } else if (type == "superChatEvent") {
    event = LiveEvent::SuperChat{user, text_at(item, "/snippet/superChatDetails/amountDisplayString"),
                                 text_at(item, "/snippet/superChatDetails/userComment")};
  } else if (type == "superStickerEvent") {
    event = LiveEvent::SuperChat{user, text_at(item, "/snippet/superStickerDetails/amountDisplayString"), ""};
  } else if (type == "newSponsorEvent") {
    event = LiveEvent::Subscribe{user, 1};
  } else if (type == "memberMilestoneChatEvent") {
    event = LiveEvent::Subscribe{user, count_at(item, "/snippet/memberMilestoneChatDetails/memberMonth")};
  } else if (type == "membershipGiftingEvent") {
    event = LiveEvent::Gift{user, count_at(item, "/snippet/membershipGiftingDetails/giftMembershipsCount")};
  }
  if (!event) return std::nullopt;
  return live::sanitize_live_event(std::move(*event));
}

}  // namespace vellora::chat
