#pragma once
// Answers a request on the pages' origin (vellora://localhost/) from the asset table.
// Plugs into the shell in one line:
//   shell.set_scheme_handler([&store](const auto& request) { return assets::serve_asset(store, request); });
#include <string_view>

#include "assets/asset_store.hpp"
#include "shell/shell.hpp"

namespace vellora::assets {

inline constexpr std::string_view PAGES_ORIGIN = "vellora://localhost";

// Resolves the request name through the key itself, then ".html", then "/index.html", then the
// avatar page "/index.html"; status 500 only when even that is missing. Pages carry the policy with
// fresh nonces; every response carries Access-Control-Allow-Origin for the pages' origin.
shell::SchemeResponse serve_asset(const AssetStore& store, const shell::SchemeRequest& request);

}  // namespace vellora::assets
