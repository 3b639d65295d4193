#pragma once
// Answers a request on the pages' origin (vellora://localhost/) from the asset table.
// Plugs into the shell in one line: shell.set_scheme_handler(assets::page_asset_handler(table));
#include <filesystem>
#include <functional>
#include <string_view>

#include "assets/asset_store.hpp"
#include "shell/shell.hpp"

namespace vellora::assets {

inline constexpr std::string_view PAGES_ORIGIN = "vellora://localhost";

// Resolves the request name through the key itself, then ".html", then "/index.html", then the
// avatar page "/index.html"; status 500 only when even that is missing. Pages carry the policy with
// fresh nonces; every response carries Access-Control-Allow-Origin for the pages' origin.
// The tracker's model bundles (model_bundles.hpp) come from the table, else from `model_folder`
// when one is given, else status 404: never the avatar page in their place.
shell::SchemeResponse serve_asset(const AssetStore& store, const shell::SchemeRequest& request,
                                  const std::filesystem::path& model_folder = {});

// The application's handler: serve_asset over `table`, with the data folder's model bundles.
std::function<shell::SchemeResponse(const shell::SchemeRequest&)> page_asset_handler(const AssetTable& table);

}  // namespace vellora::assets
