#pragma once
// YouTube live chat (Data API v3): the request URLs, the error mapping, the polling interval and the
// chat-item mapping. Pure functions; the task lives in youtube_poller.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/expected.hpp"
#include "live/live_event.hpp"

namespace vellora::chat {

using Json = nlohmann::ordered_json;
using QueryPairs = std::vector<std::pair<std::string, std::string>>;

inline constexpr std::string_view kYoutubeApiBase = "https://www.googleapis.com/youtube/v3";

// application/x-www-form-urlencoded: space as "+", unreserved characters kept, the rest %XX.
std::string form_encode(std::string_view text);
std::string youtube_url(std::string_view base, std::string_view path, const QueryPairs& pairs);

QueryPairs lookup_pairs(const std::string& video_id, const std::string& api_key);
QueryPairs messages_pairs(const std::string& chat_id, const std::string& api_key, const std::string& page_token);

// The reply of one request: its JSON value for a 2xx status, else the error text for the status.
// body_json is nothing when the body was not JSON.
Expected<Json> youtube_reply(long status, const std::optional<Json>& body_json);

// Errors that end the task instead of retrying.
bool is_fatal_youtube_error(std::string_view text);

std::chrono::milliseconds polling_interval(const Json& reply);
std::string next_page_token(const Json& reply);
std::optional<std::string> active_live_chat_id(const Json& lookup);

std::optional<live::LiveEvent> map_youtube_message(const Json& item);

}  // namespace vellora::chat
