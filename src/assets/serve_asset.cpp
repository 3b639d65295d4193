#include "assets/serve_asset.hpp"

#include <array>
#include <optional>
#include <string>

#include "assets/content_security_policy.hpp"
#include "assets/content_type.hpp"
#include "assets/page_policy.hpp"
#include "assets/request_path.hpp"

namespace vellora::assets {
namespace {

shell::SchemeResponse plain_error(std::string body) {
  return {500,
          {{"Access-Control-Allow-Origin", std::string(PAGES_ORIGIN)}, {"Content-Type", "text/plain"}},
          std::move(body)};
}

}  // namespace

shell::SchemeResponse serve_asset(const AssetStore& store, const shell::SchemeRequest& request) {
  const std::string name = request_name(request.path);

  const std::array candidates{table_key(name), table_key(name + ".html"), table_key(name + "/index.html"),
                              std::string("/index.html")};
  std::optional<std::string> content;
  std::string key;
  for (const std::string& candidate : candidates) {
    content = store.get(candidate);
    if (content) {
      key = candidate;
      break;
    }
  }
  if (!content) return plain_error("asset not found: " + name);

  shell::SchemeResponse response;
  response.headers.emplace_back("Access-Control-Allow-Origin", std::string(PAGES_ORIGIN));
  std::string policy;
  if (key.ends_with(".html")) {
    auto page = apply_page_policy(to_valid_utf8(*content), CONTENT_SECURITY_POLICY, store.policy_hashes(key),
                                  store.script_nonce_placeholder(), store.style_nonce_placeholder());
    if (!page) return plain_error(page.error());
    *content = std::move(page->html);
    policy = std::move(page->policy);
  }
  response.headers.emplace_back("Content-Type", std::string(content_type(name, *content)));
  if (!policy.empty()) response.headers.emplace_back("Content-Security-Policy", std::move(policy));
  response.status = 200;
  response.body = std::move(*content);
  return response;
}

}  // namespace vellora::assets
