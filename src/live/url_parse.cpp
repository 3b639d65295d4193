/*
 * Parses an absolute URL string into scheme, host, path segments and raw query using WHATWG URL
 * rules, and reads one value out of a form-encoded query. parse_absolute_url cleans the input and
 * cuts off the scheme, fragment and query. It then takes one of several branches: file URLs,
 * special schemes (authority_host then parse_special_host), non-special URLs with an authority
 * (parse_opaque_host), URLs with only a path, and opaque URLs. Path text goes through parse_path,
 * which percent-encodes bytes and resolves dot segments. The host helpers report failure with an
 * empty optional, and parse_absolute_url passes that failure straight on.
 */
#include "live/url_parse.hpp"

#include <algorithm>
#include <array>
#include <memory>

#include <unicode/uidna.h>

namespace vellora::live {
namespace {

bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ascii_hex(char c) { return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
// Only meaningful for a character that is_ascii_hex accepted: 'b' gives 'b' - 'a' + 10 = 11, and
// 'F' is lowered first and gives 15.
int hex_value(char c) {
  if (is_ascii_digit(c)) return c - '0';
  return ascii_lower(c) - 'a' + 10;
}

// These are the schemes for which the parser requires a host and treats a backslash as a path
// separator.
bool is_special_scheme(std::string_view s) {
  return s == "http" || s == "https" || s == "ws" || s == "wss" || s == "ftp" || s == "file";
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A '%' followed by two hex digits, as in "a%2Fb", becomes that byte, giving "a/b"; a '%'
    // without two hex digits after it is copied unchanged.
    if (text[i] == '%' && i + 2 < text.size() && is_ascii_hex(text[i + 1]) && is_ascii_hex(text[i + 2])) {
      out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      // Skips the two digits just consumed so they are not copied a second time.
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// No host of any kind may contain these bytes; parse_opaque_host rejects them outright.
bool is_forbidden_host_code_point(unsigned char c) {
  switch (c) {
    case 0x00: case 0x09: case 0x0A: case 0x0D: case ' ': case '#': case '/': case ':': case '<':
    case '>': case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
      return true;
    default:
      return false;
  }
}

// Domains also refuse every C0 control, '%' and DEL. This is checked after decoding and mapping,
// so "%2F" cannot slip a '/' into the host.
bool is_forbidden_domain_code_point(unsigned char c) {
  return is_forbidden_host_code_point(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

// UTS #46 ToASCII as the URL Standard calls it (no hyphen or DNS-length checks).
std::optional<std::string> domain_to_ascii(const std::string& domain) {
  const bool plain_ascii = std::all_of(domain.begin(), domain.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x80;
  });
  if (plain_ascii && domain.find("xn--") == std::string::npos && domain.find("XN--") == std::string::npos &&
      domain.find("xN--") == std::string::npos && domain.find("Xn--") == std::string::npos) {
    std::string out = domain;
    std::transform(out.begin(), out.end(), out.begin(), ascii_lower);
    return out;
  }
  UErrorCode error = U_ZERO_ERROR;
  // The mapper is opened on each call and closed by the unique_ptr on every return path; if it
  // cannot be opened there is no result.
  std::unique_ptr<UIDNA, decltype(&uidna_close)> idna(
      uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                          UIDNA_NONTRANSITIONAL_TO_UNICODE,
                      &error),
      &uidna_close);
  if (U_FAILURE(error)) return std::nullopt;
  // The buffer allows four bytes per input byte plus slack; if ICU cannot fit the result it sets a
  // failure code, which gives no result.
  std::string out(domain.size() * 4 + 64, '\0');
  UIDNAInfo info = UIDNA_INFO_INITIALIZER;
  const int32_t length = uidna_nameToASCII_UTF8(idna.get(), domain.data(), static_cast<int32_t>(domain.size()),
                                                out.data(), static_cast<int32_t>(out.size()), &info, &error);
  if (U_FAILURE(error)) return std::nullopt;
  // Length, empty-label and hyphen errors are forgiven; any other bit in info.errors, such as a
  // bidi or ContextJ violation, rejects the domain.
  constexpr uint32_t ignored = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                               UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                               UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
  if ((info.errors & ~ignored) != 0) return std::nullopt;
  // length is the byte count ICU wrote, so the oversized buffer is trimmed to the result.
  out.resize(static_cast<std::size_t>(length));
  return out;
}

// The last label (ignoring one trailing dot) looks like a number: the host is an IPv4 address
// or invalid.
bool ends_in_number(std::string_view host) {
  // "1.2.3.4." drops its trailing dot and ends in "4", which is a number; "a.0x1F" is a number
  // too, while "example.com" is not. "0x" alone counts as a number because no hex digits are
  // required after it.
  if (!host.empty() && host.back() == '.') host.remove_suffix(1);
  const auto dot = host.rfind('.');
  const std::string_view last = dot == std::string_view::npos ? host : host.substr(dot + 1);
  if (last.empty()) return false;
  if (std::all_of(last.begin(), last.end(), is_ascii_digit)) return true;
  if (last.size() >= 2 && last[0] == '0' && (last[1] == 'x' || last[1] == 'X'))
    return std::all_of(last.begin() + 2, last.end(), is_ascii_hex);
  return false;
}

std::optional<std::string> parse_special_host(std::string_view input) {
  if (input.empty()) return std::nullopt;
  if (input.front() == '[') return std::nullopt;  // IPv6 literal: never a link host we accept
  // Decoding happens before mapping, so "%41.com" is judged as "A.com" and comes out as "a.com".
  auto ascii = domain_to_ascii(percent_decode(input));
  if (!ascii || ascii->empty()) return std::nullopt;
  for (char c : *ascii)
    if (is_forbidden_domain_code_point(static_cast<unsigned char>(c))) return std::nullopt;
  if (ends_in_number(*ascii)) return std::nullopt;  // IPv4 (or invalid)
  return ascii;
}

// Writes '%' and two upper-case hex digits, so byte 0x0A becomes "%0A" and 0xC3 becomes "%C3".
void percent_encode_byte(std::string& out, unsigned char c) {
  static constexpr char digits[] = "0123456789ABCDEF";
  out.push_back('%');
  out.push_back(digits[c >> 4]);
  out.push_back(digits[c & 15]);
}

// Non-special hosts keep their case. Empty input is a valid empty host and brackets are refused.
// Controls and non-ASCII bytes are encoded, so "caf\xC3\xA9" becomes "caf%C3%A9".
std::optional<std::string> parse_opaque_host(std::string_view input) {
  if (input.empty()) return std::string();
  if (input.front() == '[') return std::nullopt;
  std::string out;
  for (char ch : input) {
    const auto c = static_cast<unsigned char>(ch);
    if (is_forbidden_host_code_point(c)) return std::nullopt;
    if (c <= 0x1F || c >= 0x7F)
      percent_encode_byte(out, c);
    else
      out.push_back(ch);
  }
  return out;
}

// Splits "user:pass@host:port" and validates the port. Gives the host text, or nothing on failure.
std::optional<std::string_view> authority_host(std::string_view authority) {
  // rfind makes the last '@' end the userinfo, so "a@b@host" yields "host"; credentials are
  // discarded.
  const auto at = authority.rfind('@');
  std::string_view host_port = at == std::string_view::npos ? authority : authority.substr(at + 1);
  // "user@" with nothing after it fails, but an empty authority with no '@' returns empty text and
  // leaves the decision to the caller.
  if (at != std::string_view::npos && host_port.empty()) return std::nullopt;
  std::size_t colon = std::string_view::npos;
  bool in_brackets = false;
  // A colon inside "[...]" belongs to an IPv6 literal, so only the first colon outside brackets
  // starts the port.
  for (std::size_t i = 0; i < host_port.size(); ++i) {
    if (host_port[i] == '[') in_brackets = true;
    if (host_port[i] == ']') in_brackets = false;
    if (host_port[i] == ':' && !in_brackets) {
      colon = i;
      break;
    }
  }
  if (colon == std::string_view::npos) return host_port;
  const std::string_view port = host_port.substr(colon + 1);
  // The port must be digits only, and an empty port as in "host:" passes. Leading zeros don't
  // count toward five digits, so "00080" passes and "65536" or "123456" fail.
  if (!std::all_of(port.begin(), port.end(), is_ascii_digit)) return std::nullopt;
  const auto significant = port.find_first_not_of('0');
  if (significant != std::string_view::npos && port.size() - significant > 5) return std::nullopt;
  if (significant != std::string_view::npos && std::stoul(std::string(port.substr(significant))) > 65535)
    return std::nullopt;
  const std::string_view host = host_port.substr(0, colon);
  if (host.empty()) return std::nullopt;  // ":443" has a port but no host
  return host;
}

bool is_single_dot(std::string_view s) {
  return s == "." || s == "%2e" || s == "%2E";
}
// Percent-encoded dots count as dots, and the double-dot test ignores case, so ".%2E" counts.
bool is_double_dot(std::string_view s) {
  std::string lower(s);
  std::transform(lower.begin(), lower.end(), lower.begin(), ascii_lower);
  return lower == ".." || lower == ".%2e" || lower == "%2e." || lower == "%2e%2e";
}

// '%' is not in this set, so escapes already in the input survive unchanged.
bool in_path_encode_set(unsigned char c) {
  return c <= 0x1F || c >= 0x7F || c == ' ' || c == '"' || c == '#' || c == '<' || c == '>' || c == '?' ||
         c == '`' || c == '{' || c == '}';
}

// Segments close at every separator and at the end. "/a/./b/../c" keeps "a", drops ".", keeps "b",
// pops "b" at "..", then keeps "c", giving {"a","c"}. A final dot segment leaves an empty one, so
// "/a/.." gives {""}, as does an empty path.
std::vector<std::string> parse_path(std::string_view path, bool special) {
  std::vector<std::string> segments;
  std::string buffer;
  auto is_sep = [&](char c) { return c == '/' || (special && c == '\\'); };
  // The path starts after its leading separator (special URLs always have one).
  std::size_t i = 0;
  if (!path.empty() && is_sep(path[0])) i = 1;
  for (;; ++i) {
    const bool at_end = i >= path.size();
    if (at_end || is_sep(path[i])) {
      if (is_double_dot(buffer)) {
        // A ".." at the root has nothing to pop and is simply dropped.
        if (!segments.empty()) segments.pop_back();
        if (at_end) segments.emplace_back();
      } else if (is_single_dot(buffer)) {
        if (at_end) segments.emplace_back();
      } else {
        segments.push_back(buffer);
      }
      buffer.clear();
      if (at_end) break;
      continue;
    }
    const auto c = static_cast<unsigned char>(path[i]);
    if (in_path_encode_set(c))
      percent_encode_byte(buffer, c);
    else
      buffer.push_back(path[i]);
  }
  return segments;
}

}  // namespace

std::optional<ParsedUrl> parse_absolute_url(std::string_view raw) {
  // Strip leading and trailing C0 control or space; remove tabs and newlines.
  while (!raw.empty() && static_cast<unsigned char>(raw.front()) <= 0x20) raw.remove_prefix(1);
  while (!raw.empty() && static_cast<unsigned char>(raw.back()) <= 0x20) raw.remove_suffix(1);
  std::string input;
  input.reserve(raw.size());
  for (char c : raw)
    if (c != '\t' && c != '\n' && c != '\r') input.push_back(c);

  ParsedUrl url;
  std::size_t i = 0;
  // The scheme starts with a letter and runs through letters, digits, '+', '-' or '.' up to ':',
  // so "1http:" and "example.com" fail. It is lower-cased so "HTTPS" compares as "https".
  if (input.empty() || !is_ascii_alpha(input[0])) return std::nullopt;
  while (i < input.size() && (is_ascii_alpha(input[i]) || is_ascii_digit(input[i]) || input[i] == '+' ||
                              input[i] == '-' || input[i] == '.'))
    ++i;
  if (i >= input.size() || input[i] != ':') return std::nullopt;
  url.scheme = input.substr(0, i);
  std::transform(url.scheme.begin(), url.scheme.end(), url.scheme.begin(), ascii_lower);
  std::string_view rest = std::string_view(input).substr(i + 1);

  // Fragment and query come off the end first.
  if (const auto hash = rest.find('#'); hash != std::string_view::npos) rest = rest.substr(0, hash);
  // The fragment is already gone, so a '?' inside it, as in "a#b?c", never produces a query.
  if (const auto question = rest.find('?'); question != std::string_view::npos) {
    url.query = std::string(rest.substr(question + 1));
    rest = rest.substr(0, question);
  }

  const bool special = is_special_scheme(url.scheme);
  auto is_sep = [&](char c) { return c == '/' || (special && c == '\\'); };
  // Consumes text up to the first separator and leaves that separator in place, so the path parse
  // still sees its leading "/".
  auto take_authority = [&](std::string_view& text) {
    std::size_t end = 0;
    while (end < text.size() && !is_sep(text[end])) ++end;
    std::string_view authority = text.substr(0, end);
    text = text.substr(end);
    return authority;
  };

  if (url.scheme == "file") {
    if (rest.size() >= 2 && is_sep(rest[0]) && is_sep(rest[1])) {
      rest.remove_prefix(2);
      std::string_view host = take_authority(rest);
      const bool drive_letter = host.size() == 2 && is_ascii_alpha(host[0]) && (host[1] == ':' || host[1] == '|');
      if (host.empty() || drive_letter) {
        url.host = std::string();
      } else {
        auto parsed = parse_special_host(host);
        if (!parsed) return std::nullopt;
        url.host = *parsed == "localhost" ? std::string() : *parsed;
      }
    } else {
      url.host = std::string();
    }
    url.path = parse_path(rest, true);
    return url;
  }

  if (special) {
    while (!rest.empty() && is_sep(rest.front())) rest.remove_prefix(1);
    const auto host_text = authority_host(take_authority(rest));
    if (!host_text) return std::nullopt;
    auto host = parse_special_host(*host_text);
    if (!host) return std::nullopt;
    url.host = std::move(*host);
    url.path = parse_path(rest, true);
    return url;
  }

  if (rest.size() >= 2 && rest[0] == '/' && rest[1] == '/') {
    rest.remove_prefix(2);
    std::string_view authority = take_authority(rest);
    const auto host_text = authority.empty() ? std::optional<std::string_view>("") : authority_host(authority);
    if (!host_text) return std::nullopt;
    auto host = parse_opaque_host(*host_text);
    if (!host) return std::nullopt;
    url.host = std::move(*host);
    if (!rest.empty()) url.path = parse_path(rest, false);
    return url;
  }
  if (!rest.empty() && rest.front() == '/') {
    url.path = parse_path(rest, false);
    return url;
  }
  // Anything else, such as "mailto:x", keeps no host, no segments and none of the text after the
  // scheme.
  url.opaque_path = true;
  return url;
}

// Pieces split on '&' and empty pieces are skipped. '+' becomes a space before percent-decoding,
// so with name "v", "a=1&v=x%2By+z" yields "x+y z". A name with no '=' yields an empty string.
std::optional<std::string> form_query_value(std::string_view query, std::string_view name) {
  auto decode = [](std::string_view text) {
    std::string plus(text);
    std::replace(plus.begin(), plus.end(), '+', ' ');
    return percent_decode(plus);
  };
  while (!query.empty()) {
    const auto amp = query.find('&');
    const std::string_view piece = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (piece.empty()) continue;
    const auto eq = piece.find('=');
    const std::string key = decode(piece.substr(0, eq));
    if (key != name) continue;
    return eq == std::string_view::npos ? std::string() : decode(piece.substr(eq + 1));
  }
  return std::nullopt;
}

}  // namespace vellora::live
