// Writes what an asset table holds, for the command-line check: every stored stream as
// <out>/entries<path>.br, the script hashes one per line, and the two placeholder tokens.
#include <filesystem>
#include <fstream>
#include <iostream>

#include "assets/asset_store.hpp"

namespace vellora::assets {
const AssetTable& VELLORA_ASSET_TABLE();
}

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  if (argc != 2) {
    std::cerr << "usage: asset_dump OUT_DIR\n";
    return 2;
  }
  const fs::path out = argv[1];
  const vellora::assets::AssetStore store(vellora::assets::VELLORA_ASSET_TABLE());
  for (const auto& entry : store.entries()) {
    const fs::path file = out / ("entries" + std::string(entry.path) + ".br");
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(entry.data.data()), static_cast<std::streamsize>(entry.data.size()));
  }
  std::ofstream hashes(out / "script-hashes.txt");
  for (const auto& hash : store.policy_hashes(""))
    hashes << hash.source << "\n";
  std::ofstream(out / "placeholders.txt") << store.script_nonce_placeholder() << "\n"
                                          << store.style_nonce_placeholder() << "\n";
  return 0;
}
