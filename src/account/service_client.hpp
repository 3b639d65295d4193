#pragma once
// The client of the maker's web service: every call under "/v1/" goes through service_request, which
// builds the address, adds the session, sends JSON and turns every failure into one sentence for the
// user; decode_reply also reads the reply as JSON.
#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "account/account_store.hpp"
#include "account/http_client.hpp"

namespace vellora::account {

using Json = nlohmann::ordered_json;

// Bodies of JSON replies and error replies are read up to this size.
inline constexpr std::size_t kMaxJsonReplyBytes = 8u << 20;

struct ServiceCall {
  HttpMethod method = HttpMethod::Get;
  std::string route;  // an absolute path such as "/v1/library"
  std::optional<Json> body;
  bool with_session = false;
  std::size_t max_body = kMaxJsonReplyBytes;
  TimeLimit limit = TimeLimit::Whole;
  // with_session: send this session instead of the saved one (work done for one sign-in sends its own).
  std::optional<std::string> session = std::nullopt;
};

// The response of a request that got a status from 200 to 299, its body read up to the call's cap
// (look at body_state), or the error text for the user. A 401 to a call with the session signs this
// computer out (saved, no event) while the refused session is still the saved one.
Expected<HttpResponse> service_request(AccountStore& store, std::string_view base, const ServiceCall& call);

// service_request, then the body as JSON (nesting at most 64 deep); an incomplete or unparsable body
// gives "The server sent an unreadable reply.".
Expected<Json> decode_reply(AccountStore& store, std::string_view base, const ServiceCall& call);

// The scheme, host and origin ("scheme://host[:port]") of an absolute address; only http and https
// addresses need a host. nullopt when the text is not an absolute address.
struct ServiceOrigin {
  std::string scheme;  // lower-case
  std::string host;    // lower-case; empty for other schemes
  std::string text;
};
std::optional<ServiceOrigin> parse_service_origin(std::string_view url);

// Whether `value` may stand in a request header: control characters (CR, LF and the others but the
// tab) would end the header early, so a value with one is never sent.
bool header_value_ok(std::string_view value);

// JSON text with nesting at most 64 deep; nullopt for anything else.
std::optional<Json> parse_bounded_json(std::string_view text);

inline constexpr const char* kUnreadableReply = "The server sent an unreadable reply.";

}  // namespace vellora::account
