/*
 * Serves the HTTP event route, where a live event arrives either as query parameters or as a JSON
 * body. Both handlers take the key from the query string and check it with guard_request before
 * raising anything on the host. parse_live_event raises a named kind through the host's JSON path.
 * With no kind it raises a custom event named by "name", with optional "text".
 */
#include "mcp/event_route.hpp"

#include "common/bounded_json.hpp"
#include "live/sanitize_text.hpp"
#include "mcp/form_query.hpp"
#include "mcp/json_reply.hpp"
#include "mcp/request_guard.hpp"

namespace vellora::mcp {
namespace {

const Json* string_member(const Json& params, std::string_view name) {
  const Json* value = member(params, name);
  return value && value->is_string() ? value : nullptr;
}

Json error_body(std::string_view message) { return Json{{"error", message}}; }

HttpResponse event_from_body(const live::McpHost& host, std::string_view body) {
  // Size is checked before parsing, so an oversized body gets 413 without being read as JSON.
  if (body.size() > MAX_EVENT_BODY) return HttpResponse::empty(413);
  const Json params = parse_bounded_json_or_discarded<Json>(body);
  if (params.is_discarded()) return HttpResponse::empty(400);  // not JSON, or nested too deeply
  return parse_live_event(host, params);
}

}  // namespace

// "/event?key=k&kind=chat" gives "key=k&kind=chat", and a target without '?' gives empty.
std::string_view query_of(std::string_view target) {
  const std::size_t mark = target.find('?');
  return mark == std::string_view::npos ? std::string_view() : target.substr(mark + 1);
}

HttpResponse parse_live_event(const live::McpHost& host, const Json& params) {
  const Json* kind = string_member(params, "kind");
  // A non-empty "kind" wins over "name"; an empty or non-string kind falls through to the custom
  // path.
  if (kind && !kind->get_ref<const std::string&>().empty()) {
    if (!host.raise_event_from_json(params)) {
      return json_reply(400, error_body("\"kind\" must be one of: chat, follow, subscribe, gift, cheer, raid, custom"));
    }
    return json_reply(200, Json{{"raised", *kind}});
  }
  const Json* name = string_member(params, "name");
  // A non-string "name" or "text" is treated as absent.
  std::string cleaned = live::sanitize_text(name ? name->get_ref<const std::string&>() : std::string(), 40);
  if (cleaned.empty()) return json_reply(400, error_body("\"kind\" or \"name\" is required"));
  const Json* text = string_member(params, "text");
  host.raise_custom_event(cleaned, text ? text->get<std::string>() : std::string());
  return json_reply(200, Json{{"raised", cleaned}});
}

HttpResponse handle_event_query(McpServerState& state, const HttpRequest& request) {
  Json params = parse_form_query(query_of(request.target));
  std::optional<std::string> key;
  if (auto it = params.find("key"); it != params.end()) {
    key = it->get<std::string>();
    // The key is removed so the host never sees it as an event field.
    params.erase("key");
  }
  // guard_request returns zero to allow; otherwise its value is the status sent with an empty
  // body.
  if (unsigned refusal = guard_request(state, request.headers, key)) return HttpResponse::empty(refusal);
  return parse_live_event(*state.host, params);
}

HttpResponse handle_event_json(McpServerState& state, const HttpRequest& request) {
  const Json query = parse_form_query(query_of(request.target));
  std::optional<std::string> key;
  if (auto it = query.find("key"); it != query.end()) key = it->get<std::string>();
  if (unsigned refusal = guard_request(state, request.headers, key)) return HttpResponse::empty(refusal);
  return event_from_body(*state.host, request.body);
}

}  // namespace vellora::mcp
