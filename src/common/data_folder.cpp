#include "common/data_folder.hpp"

#include <cstdlib>

namespace fs = std::filesystem;

namespace vellora {
namespace {

std::string lookup(const std::map<std::string, std::string>& environment, const std::string& name) {
  auto found = environment.find(name);
  return found == environment.end() ? std::string() : found->second;
}

}  // namespace

Expected<fs::path> resolve_data_folder(const std::map<std::string, std::string>& environment) {
  // The XDG rule: a relative XDG_DATA_HOME is invalid and ignored.
  fs::path base = lookup(environment, "XDG_DATA_HOME");
  if (base.empty() || base.is_relative()) {
    fs::path home = lookup(environment, "HOME");
    if (home.empty() || home.is_relative()) return fail("could not find the data folder: HOME is not set");
    base = home / ".local" / "share";
  }
  return base / kAppIdentifier;
}

Expected<fs::path> resolve_data_folder() {
  std::map<std::string, std::string> environment;
  for (const char* name : {"XDG_DATA_HOME", "HOME"}) {
    if (const char* value = std::getenv(name)) environment[name] = value;
  }
  return resolve_data_folder(environment);
}

}  // namespace vellora
