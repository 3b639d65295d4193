/*
 * Checks the service base address, sends each service call through the store's HTTP client and
 * turns every failure into one sentence for the user. parse_service_origin splits an address into
 * a lower-cased scheme, a host and an origin with no path. service_request checks that origin and
 * the route, then adds the session header and the JSON body. On a 401 it clears the saved session,
 * but only while that session is still the one that was refused. decode_reply takes the successful
 * response and parses its complete body as JSON.
 */
#include "account/service_client.hpp"

#include <algorithm>
#include <cctype>

#include "common/bounded_json.hpp"

namespace vellora::account {
namespace {

constexpr const char* kInvalidAddress = "The server address in settings is not valid.";
constexpr const char* kNotHttps = "The server address must start with https://.";
constexpr const char* kUnreachable = "Could not reach the Vellora server. Check your internet connection.";

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

bool is_host_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_' || c == '~';
}

}  // namespace

std::optional<ServiceOrigin> parse_service_origin(std::string_view url) {
  const auto colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(url[0])))
    return std::nullopt;
  for (char c : url.substr(0, colon))
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return std::nullopt;
  ServiceOrigin origin{lower(url.substr(0, colon)), {}, {}};
  // Other schemes, such as "mailto:x", return here with an empty host and empty text. Callers
  // reject them by their scheme or by the empty host.
  if (origin.scheme != "http" && origin.scheme != "https") return origin;

  std::string_view rest = url.substr(colon + 1);
  if (rest.substr(0, 2) != "//") return std::nullopt;
  rest.remove_prefix(2);
  // The authority ends at the first '/', '?' or '#'. A user part with '@' then fails the
  // host-character check below.
  const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  std::string_view host = authority, port;
  // For a bracketed IPv6 literal the host keeps its brackets and may hold only hex digits, ':' and
  // '.'. Anything after ']' must be ":port".
  if (!authority.empty() && authority.front() == '[') {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = authority.substr(0, close + 1);
    std::string_view after = authority.substr(close + 1);
    if (!after.empty() && after.front() != ':') return std::nullopt;
    if (!after.empty()) port = after.substr(1);
    for (char c : host.substr(1, host.size() - 2))
      if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') return std::nullopt;
  } else {
    // The first ':' splits host from port, so "a:b:c" gives the port "b:c", which the digit check
    // refuses.
    if (const auto separator = authority.find(':'); separator != std::string_view::npos) {
      host = authority.substr(0, separator);
      port = authority.substr(separator + 1);
    }
    if (!std::all_of(host.begin(), host.end(), is_host_char)) return std::nullopt;
  }
  if (host.empty() || host == "[]") return std::nullopt;
  // The five-digit cap is checked before stoi, so the conversion cannot overflow. "65536" is
  // refused, and an empty port keeps the scheme's default.
  if (port.size() > 5 || !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
      (!port.empty() && std::stoi(std::string(port)) > 65535))
    return std::nullopt;
  origin.host = lower(host);
  // The port stays as written, so ":080" is not shortened. The path, query and fragment are
  // dropped.
  origin.text = origin.scheme + "://" + origin.host + (port.empty() ? "" : ":" + std::string(port));
  return origin;
}

// Tab and bytes from 0x80 up pass. Every other byte below 0x20, and 0x7f, fails.
bool header_value_ok(std::string_view value) {
  return std::none_of(value.begin(), value.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && byte != '\t') || byte == 0x7f;
  });
}

namespace {

// Uses the server's own "message" string only when the body was read whole and is a JSON object.
// Otherwise it gives, for example, "The server returned an error (503)."
std::string error_text(long status, const HttpResponse& response) {
  if (response.body_state == BodyState::Complete) {
    if (auto body = parse_bounded_json(response.body); body && body->is_object()) {
      auto message = body->find("message");
      if (message != body->end() && message->is_string()) return message->get<std::string>();
    }
  }
  return "The server returned an error (" + std::to_string(status) + ").";
}

}  // namespace

std::optional<Json> parse_bounded_json(std::string_view text) {
  auto parsed = vellora::parse_bounded_json<Json>(text);
  if (!parsed) return std::nullopt;
  return std::move(*parsed);
}

Expected<HttpResponse> service_request(AccountStore& store, std::string_view base, const ServiceCall& call) {
  auto origin = parse_service_origin(base);
  if (!origin) return fail(kInvalidAddress);
  const bool local = origin->host == "127.0.0.1" || origin->host == "localhost";
  if (!(origin->scheme == "https" || (origin->scheme == "http" && local))) return fail(kNotHttps);
  // The route must start with '/', so appending it can only extend the origin's path, never its
  // host or port.
  if (call.route.empty() || call.route.front() != '/') return fail(kInvalidAddress);

  HttpRequest request;
  request.method = call.method;
  request.url = origin->text + call.route;
  request.max_body = call.max_body;
  request.limit = call.limit;
  std::string session;
  if (call.with_session) {
    // An explicit session wins. Otherwise the session is read from the saved account through
    // with_saved.
    session = call.session ? *call.session : store.with_saved([](const Saved& saved) { return saved.session; });
    if (session.empty()) return fail("Sign in first.");
    // A session holding control characters is never sent. The user sees the unreachable message.
    if (!header_value_ok(session)) return fail(kUnreachable);
    request.headers.emplace_back("Authorization", "Bearer " + session);
  }
  if (call.body) {
    // Invalid UTF-8 in the body's strings is replaced rather than making dump throw.
    request.body = call.body->dump(-1, ' ', false, Json::error_handler_t::replace);
    request.headers.emplace_back("Content-Type", "application/json");
  }

  auto response = store.client->send(request);
  // Any reason the client gave for a failed send is dropped in favour of kUnreachable.
  if (!response) return fail(kUnreachable);
  // The body may be cut at max_body, so callers check body_state.
  if (response->status >= 200 && response->status <= 299) return response;

  if (response->status == 401 && call.with_session) {
    // Another sign-in may have replaced the refused session meanwhile: that one stays.
    store.with_saved([&store, &session](Saved& saved) {
      if (saved.session != session) return;
      saved.session.clear();
      // Writes the cleared session to storage.
      save_account(store, saved);
    });
  }
  return fail(error_text(response->status, *response));
}

// Errors from service_request pass through unchanged. Only an incomplete or unparsable body
// becomes kUnreadableReply.
Expected<Json> decode_reply(AccountStore& store, std::string_view base, const ServiceCall& call) {
  auto response = service_request(store, base, call);
  if (!response) return fail(response.error());
  if (response->body_state != BodyState::Complete) return fail(kUnreadableReply);
  auto body = parse_bounded_json(response->body);
  if (!body) return fail(kUnreadableReply);
  return std::move(*body);
}

}  // namespace vellora::account
