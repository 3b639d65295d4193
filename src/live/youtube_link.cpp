#include <algorithm>

#include "live/live_hub.hpp"
#include "live/sanitize_text.hpp"
#include "live/url_parse.hpp"

namespace vellora::live {
namespace {

constexpr std::string_view kShortLinkHost = "youtu.be";
constexpr std::string_view kMainHost = "youtube.com";

bool is_video_id_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

std::string_view strip_leading_labels(std::string_view host, std::string_view label) {
  while (host.size() > label.size() && host.substr(0, label.size()) == label && host[label.size()] == '.')
    host.remove_prefix(label.size() + 1);
  return host;
}

std::optional<std::string> accept(std::string candidate) {
  if (!is_video_id(candidate)) return std::nullopt;
  return candidate;
}

}  // namespace

bool is_video_id(std::string_view text) {
  return text.size() == 11 && std::all_of(text.begin(), text.end(), is_video_id_char);
}

std::optional<std::string> extract_youtube_video_id(std::string_view raw) {
  const std::string_view text = trim_unicode_white_space(raw);
  if (is_video_id(text)) return std::string(text);

  const auto url = parse_absolute_url(text);
  if (!url || !url->host || url->opaque_path) return std::nullopt;
  const std::string_view host = strip_leading_labels(strip_leading_labels(*url->host, "www"), "m");
  const auto& segments = url->path;
  if (segments.empty()) return std::nullopt;  // the path must begin with "/"

  if (host == kShortLinkHost) return accept(segments.front());
  if (host != kMainHost) return std::nullopt;
  // Only the exact path "/watch" qualifies; "/watch/" has a second, empty segment and fails.
  if (segments.size() == 1 && segments[0] == "watch") {
    if (!url->query) return std::nullopt;
    auto value = form_query_value(*url->query, "v");
    if (!value) return std::nullopt;
    return accept(std::move(*value));
  }
  if (segments.size() == 2 && (segments[0] == "shorts" || segments[0] == "embed" || segments[0] == "live"))
    return accept(segments[1]);
  return std::nullopt;
}

}  // namespace vellora::live
