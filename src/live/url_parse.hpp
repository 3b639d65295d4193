#pragma once
// The parts of an absolute URL that link recognition needs, parsed by the WHATWG URL Standard's
// rules: leading/trailing C0 and space stripped, tabs and newlines removed, special schemes with
// "\" as "/" and ignored extra slashes, percent-decoded and IDNA-mapped (lower-case) domain
// hosts, ports checked, dot segments resolved. Hosts that are IP addresses are not modelled
// (reported as failures), since no link recognition accepts them.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellora::live {

struct ParsedUrl {
  std::string scheme;
  std::optional<std::string> host;        // null when the URL has none
  bool opaque_path = false;               // "mailto:x" style: no segments
  std::vector<std::string> path;          // segments after the leading "/", as serialised
  std::optional<std::string> query;       // without "?", as typed (not yet form-decoded)
};

std::optional<ParsedUrl> parse_absolute_url(std::string_view input);

// application/x-www-form-urlencoded: the value of the first pair with that name.
std::optional<std::string> form_query_value(std::string_view query, std::string_view name);

}  // namespace vellora::live
