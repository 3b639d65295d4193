#include "shell/gtk/web_environment.hpp"

#include <cstdlib>
#include <system_error>

namespace vellora::shell {

bool has_gpu_render_node(const std::filesystem::path& dri_folder) {
  std::error_code error;
  for (std::filesystem::directory_iterator it(dri_folder, error), end; !error && it != end; it.increment(error)) {
    if (it->path().filename().string().starts_with("renderD")) return true;
  }
  return false;
}

void prepare_web_environment() {
  if (std::getenv("WEBKIT_FORCE_DMABUF_RENDERER")) return;
  if (!has_gpu_render_node()) setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
}

}  // namespace vellora::shell
