/*
 * Turns a request on the pages' origin into a response by looking its name up in the asset store.
 * HTML pages go through apply_page_policy and get its Content-Security-Policy header; other assets
 * are sent as stored, with a content type from content_type. Names that model_bundle_of recognises
 * take a separate path through serve_model_bundle, which falls back to a file in the model folder
 * and ends in 404, never the avatar page. page_asset_handler builds the store and the folder once
 * and reuses both for every request.
 */
#include "assets/serve_asset.hpp"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "assets/content_security_policy.hpp"
#include "assets/content_type.hpp"
#include "assets/model_bundles.hpp"
#include "assets/page_policy.hpp"
#include "assets/request_path.hpp"

namespace vellora::assets {
namespace {

// Errors carry the same Access-Control-Allow-Origin header as successes, so the page can read
// their status and text; the status defaults to 500.
shell::SchemeResponse plain_error(std::string body, int status = 500) {
  return {status,
          {{"Access-Control-Allow-Origin", std::string(PAGES_ORIGIN)}, {"Content-Type", "text/plain"}},
          std::move(body)};
}

shell::SchemeResponse file_response(std::string_view name, std::string content) {
  shell::SchemeResponse response;
  response.headers.emplace_back("Access-Control-Allow-Origin", std::string(PAGES_ORIGIN));
  response.headers.emplace_back("Content-Type", std::string(content_type(name, content)));
  response.status = 200;
  response.body = std::move(content);
  return response;
}

// A model bundle from the table, else from the folder. The page learns only that it has none; why a
// file there was refused goes to standard error, for the user who put it there.
shell::SchemeResponse serve_model_bundle(const AssetStore& store, const std::string& name, std::string_view bundle,
                                         const std::filesystem::path& model_folder) {
  if (auto embedded = store.get(table_key(name))) return file_response(name, std::move(*embedded));
  if (!model_folder.empty()) {
    auto read = read_model_bundle(model_folder, bundle);
    // read holds an optional file: a value with content is served, a value without one falls
    // through to a silent 404, and an error is reported below before the 404.
    if (read && *read) return file_response(name, std::move(**read));
    if (!read) std::fprintf(stderr, "vask: the model bundle in %s is not used: %s\n", model_folder.c_str(), read.error().c_str());
  }
  auto missing = plain_error("asset not found: " + name, 404);
  // The tracker's note tells the user where to put the file.
  if (!model_folder.empty()) {
    const char* home = std::getenv("HOME");
    // An unset HOME is passed on as an empty string.
    missing.headers.emplace_back("X-Vask-Model-Folder", model_folder_header(model_folder, home ? home : ""));
  }
  return missing;
}

}  // namespace

shell::SchemeResponse serve_asset(const AssetStore& store, const shell::SchemeRequest& request,
                                  const std::filesystem::path& model_folder) {
  const std::string name = request_name(request.path);
  // Bundle names never reach the candidate list below, so a missing bundle stays a 404 rather than
  // the avatar page.
  if (const auto bundle = model_bundle_of(table_key(name))) return serve_model_bundle(store, name, *bundle, model_folder);

  // For a request "docs" the order is the key of "docs", then of "docs.html", then of
  // "docs/index.html", then "/index.html" itself; the first key the store holds wins.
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
  // Only HTML keys, the "/index.html" fallback included, are rewritten; a failure of the policy
  // step becomes a 500 carrying its text.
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

std::function<shell::SchemeResponse(const shell::SchemeRequest&)> page_asset_handler(const AssetTable& table) {
  // The store and model_bundle_folder() are made once, when the handler is, and captured by value.
  return [store = AssetStore(table), models = model_bundle_folder()](const shell::SchemeRequest& request) {
    return serve_asset(store, request, models);
  };
}

}  // namespace vellora::assets
