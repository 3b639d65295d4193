// Requests on the pages' origin: any path (percent escapes, dots, broken UTF-8) against a small table.
#include <cstddef>
#include <cstdint>
#include <string>

#include "assets/serve_asset.hpp"

namespace vellora::assets {
const AssetTable& fixture_asset_table();
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vellora::assets;
  static const AssetStore store(fixture_asset_table());
  const std::string path(reinterpret_cast<const char*>(data), size);
  serve_asset(store, {std::string(PAGES_ORIGIN) + path, path});
  return 0;
}
