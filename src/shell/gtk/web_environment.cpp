/*
 * Picks environment variables for the web engine before any thread starts: a scan for a render
 * node decides whether there is a GPU, and the chosen pairs are set with setenv's no-overwrite
 * flag.
 */
#include "shell/gtk/web_environment.hpp"

#include <cstdlib>
#include <system_error>

namespace vellora::shell {

bool has_gpu_render_node(const std::filesystem::path& dri_folder) {
  std::error_code error;
  // A missing or unreadable folder sets error and ends the loop, so it is reported as having no
  // GPU.
  for (std::filesystem::directory_iterator it(dri_folder, error), end; !error && it != end; it.increment(error)) {
    if (it->path().filename().string().starts_with("renderD")) return true;
  }
  return false;
}

std::vector<std::pair<std::string, std::string>> web_environment_choices(
    bool gpu, const std::function<const char*(const char*)>& lookup) {
  std::vector<std::pair<std::string, std::string>> choices;
  if (gpu) return choices;
  if (!lookup("LP_NUM_THREADS")) choices.emplace_back("LP_NUM_THREADS", "2");
  return choices;
}

void prepare_web_environment() {
  for (const auto& [name, value] : web_environment_choices(has_gpu_render_node(), std::getenv))
    setenv(name.c_str(), value.c_str(), 0);
}

}  // namespace vellora::shell
