/*
 * Builds a page's Content-Security-Policy: apply_page_policy replaces the script and then the
 * style nonce placeholders in the HTML with fresh nonces, parses the base policy into directives,
 * amends script-src and style-src with 'self', the nonces and the hashes, and writes the policy
 * back as one header value. Any failing nonce fails the whole page.
 */
#include "assets/page_policy.hpp"

#include <openssl/rand.h>

#include <algorithm>
#include <cstring>

namespace vellora::assets {
namespace {

std::vector<std::string> split_words(std::string_view text) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < text.size()) {
    i = text.find_first_not_of(" \t\r\n\f", i);
    if (i == std::string_view::npos) break;
    std::size_t end = text.find_first_of(" \t\r\n\f", i);
    if (end == std::string_view::npos) end = text.size();
    words.emplace_back(text.substr(i, end - i));
    i = end;
  }
  return words;
}

Directive& directive_named(std::vector<Directive>& directives, std::string_view name) {
  for (Directive& directive : directives)
    if (directive.name == name) return directive;
  // Appends an empty directive when none has the name; with duplicate names the first is used. The
  // reference is used only until the next insertion.
  return directives.emplace_back(Directive{std::string(name), {}});
}

// Replaces every occurrence of `placeholder` with its own nonce; returns the nonces in page order.
Expected<std::vector<std::string>> fill_placeholders(std::string& html, std::string_view placeholder,
                                                     const NonceSource& make_nonce) {
  std::vector<std::string> nonces;
  // An empty placeholder would match at every position without advancing, so it yields no nonces.
  if (placeholder.empty()) return nonces;
  std::size_t at = 0;
  while ((at = html.find(placeholder, at)) != std::string::npos) {
    auto nonce = make_nonce();
    if (!nonce) return fail(nonce.error());
    html.replace(at, placeholder.size(), *nonce);
    // Moving past the inserted nonce keeps the search from rescanning it.
    at += nonce->size();
    nonces.push_back(std::move(*nonce));
  }
  return nonces;
}

void amend(std::vector<Directive>& directives, std::string_view name, const std::vector<std::string>& nonces,
           const std::vector<std::string_view>& hashes) {
  // Nothing is added, not even the directive, when there is neither a nonce nor a hash.
  if (nonces.empty() && hashes.empty()) return;
  Directive& directive = directive_named(directives, name);
  auto& sources = directive.sources;
  // A directive created here would otherwise allow only the nonces and hashes, shutting out the
  // page's own files.
  if (std::find(sources.begin(), sources.end(), "'self'") == sources.end()) sources.emplace_back("'self'");
  for (const std::string& nonce : nonces) sources.push_back("'nonce-" + nonce + "'");
  for (std::string_view hash : hashes) sources.emplace_back(hash);
}

}  // namespace

std::vector<Directive> parse_policy(std::string_view policy) {
  std::vector<Directive> directives;
  std::size_t start = 0;
  // `<=` also takes the text after the last ";"; empty segments, as in ";;" or a trailing ";",
  // give no directive.
  while (start <= policy.size()) {
    std::size_t end = policy.find(';', start);
    if (end == std::string_view::npos) end = policy.size();
    std::vector<std::string> words = split_words(policy.substr(start, end - start));
    if (!words.empty()) {
      // The first word is the name and the rest are its sources: "img-src  'self'\tblob:" gives
      // "img-src" with "'self'" and "blob:".
      Directive directive{std::move(words.front()), {}};
      directive.sources.assign(std::make_move_iterator(words.begin() + 1), std::make_move_iterator(words.end()));
      directives.push_back(std::move(directive));
    }
    start = end + 1;
  }
  return directives;
}

std::string write_policy(const std::vector<Directive>& directives) {
  std::string policy;
  for (const Directive& directive : directives) {
    // Written back with "; " and single spaces, so the original spacing is not kept.
    if (!policy.empty()) policy += "; ";
    policy += directive.name;
    for (const std::string& source : directive.sources) {
      policy += ' ';
      policy += source;
    }
  }
  return policy;
}

Expected<std::string> secure_nonce() {
  unsigned char bytes[8];
  if (RAND_bytes(bytes, sizeof bytes) != 1) return fail("could not make a page nonce");
  std::uint64_t value;
  // The eight random bytes read as one 64-bit integer give a number of up to 20 decimal digits.
  std::memcpy(&value, bytes, sizeof value);
  return std::to_string(value);
}

Expected<PolicedPage> apply_page_policy(std::string html, std::string_view base_policy,
                                        const std::vector<PolicyHash>& hashes,
                                        std::string_view script_placeholder, std::string_view style_placeholder,
                                        const NonceSource& make_nonce) {
  std::vector<std::string_view> script_hashes, style_hashes;
  for (const PolicyHash& hash : hashes)
    (hash.kind == PolicyHash::Kind::Script ? script_hashes : style_hashes).push_back(hash.source);

  auto script_nonces = fill_placeholders(html, script_placeholder, make_nonce);
  if (!script_nonces) return fail(script_nonces.error());
  auto style_nonces = fill_placeholders(html, style_placeholder, make_nonce);
  if (!style_nonces) return fail(style_nonces.error());

  std::vector<Directive> directives = parse_policy(base_policy);
  amend(directives, "script-src", *script_nonces, script_hashes);
  amend(directives, "style-src", *style_nonces, style_hashes);
  return PolicedPage{std::move(html), write_policy(directives)};
}

}  // namespace vellora::assets
