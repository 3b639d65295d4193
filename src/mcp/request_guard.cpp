/*
 * Decides from a request's headers whether it may be served. It refuses any request that carries
 * an Origin header, or whose Host is not the loopback name with the server's port. It then
 * requires either the event key derived from the token or a bearer token equal to it. Last, it
 * takes one request from the shared bucket under its mutex. check_credentials is the part the head
 * alone decides; guard_request adds the rate limit, so a refusal for origin, host or credential
 * never spends a bucket token.
 */
#include "mcp/request_guard.hpp"

#include <openssl/crypto.h>
#include <openssl/sha.h>

#include <array>

#include "common/token.hpp"

namespace vellora::mcp {
namespace {

constexpr std::string_view EVENT_KEY_PREFIX = "Vellora/event:1";  // 15 bytes, fixed
static_assert(EVENT_KEY_PREFIX.size() == 15);

// A header value as text: missing, or holding bytes other than visible ASCII and tab, is empty.
std::string_view header_text(const HeaderList& headers, std::string_view name) {
  // A value with control characters or bytes above 0x7e becomes empty. An empty value then fails
  // both the Host match and the bearer match below.
  auto value = find_header(headers, name);
  if (!value) return {};
  for (unsigned char c : *value) {
    if (c != '\t' && (c < 0x20 || c > 0x7e)) return {};
  }
  return *value;
}

bool host_allowed(std::string_view host, std::uint16_t port) {
  const std::string suffix = ":" + std::to_string(port);
  return host == "127.0.0.1" + suffix || host == "localhost" + suffix;
}

}  // namespace

std::string event_key(std::string_view token) {
  std::string input(EVENT_KEY_PREFIX);
  input.append(token);
  std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
  SHA256(reinterpret_cast<const unsigned char*>(input.data()), input.size(), digest.data());
  return hex_lower(digest);
}

bool constant_time_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  return a.empty() || CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

unsigned check_credentials(const McpServerState& state, const HeaderList& headers, std::optional<std::string_view> key) {
  if (find_header(headers, "origin")) return 403;
  if (!host_allowed(header_text(headers, "host"), state.port)) return 403;

  if (state.token.empty()) return 401;  // a server without a token lets nobody in
  // The event key is tried first. When it is absent or wrong, the Authorization header must be
  // exactly "Bearer " plus the token; otherwise presented stays empty and cannot equal the
  // non-empty token.
  bool authenticated = key && constant_time_equal(*key, event_key(state.token));
  if (!authenticated) {
    std::string_view authorization = header_text(headers, "authorization");
    std::string_view presented;
    if (authorization.size() >= 7 && authorization.substr(0, 7) == "Bearer ") presented = authorization.substr(7);
    if (!constant_time_equal(presented, state.token)) return 401;
  }
  return 0;
}

unsigned guard_request(McpServerState& state, const HeaderList& headers, std::optional<std::string_view> key) {
  if (unsigned refusal = check_credentials(state, headers, key)) return refusal;
  std::lock_guard lock(state.limiter.mutex);
  return state.limiter.bucket.try_take() ? 0 : 429;
}

}  // namespace vellora::mcp
