#pragma once
// The content-security policy sent with one page: the configured policy plus the table's hash
// sources and a fresh nonce for every placeholder in the page.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "assets/asset_store.hpp"
#include "common/expected.hpp"

namespace vellora::assets {

struct Directive {
  std::string name;
  std::vector<std::string> sources;
};

std::vector<Directive> parse_policy(std::string_view policy);
std::string write_policy(const std::vector<Directive>& directives);

// Eight bytes from the system's cryptographic random source, as a decimal number.
using NonceSource = std::function<Expected<std::string>()>;
Expected<std::string> secure_nonce();

struct PolicedPage {
  std::string html;    // the page with every placeholder replaced by its own nonce
  std::string policy;  // the value of the Content-Security-Policy header
};

// Replaces the placeholders of `html` and amends `base_policy`: for scripts and then styles, when
// a nonce was made or a hash exists, the directive (created when absent) gets "'self'" unless
// present, then "'nonce-<n>'" per placeholder in page order, then the hashes.
Expected<PolicedPage> apply_page_policy(std::string html, std::string_view base_policy,
                                        const std::vector<PolicyHash>& hashes,
                                        std::string_view script_placeholder, std::string_view style_placeholder,
                                        const NonceSource& make_nonce = secure_nonce);

}  // namespace vellora::assets
