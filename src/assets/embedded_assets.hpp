#pragma once
// The table of the application's pages and built-in content, generated at build time from the Vite
// output (library vellora_assets_embedded).
#include "assets/asset_table.hpp"

namespace vellora::assets {

const AssetTable& embedded_asset_table();

}  // namespace vellora::assets
