#pragma once
// Web-engine choices that live in the environment: they must be made before GTK or WebKit starts a
// thread, and the web processes inherit them.
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace vellora::shell {

// True when `dri_folder` holds a GPU render node (renderD*).
bool has_gpu_render_node(const std::filesystem::path& dri_folder = "/dev/dri");

// The variables to set, given whether there is a GPU render node and what the environment already
// holds (`lookup` answers like getenv). Without a GPU, Mesa's software renderer, which starts a thread
// per core, gets two: a 460 × 460 canvas draws no faster with more. The renderer stays WebKit's own
// (its DMA-BUF renderer falls back to shared-memory buffers without GBM): WEBKIT_DISABLE_DMABUF_RENDERER=1
// would start faster and take less memory, but it turns off accelerated compositing, and WebKit's
// non-composited path never clears what it repaints over a transparent background, so every frame of the
// avatar stays on screen behind the next. A choice already made in the environment is kept.
std::vector<std::pair<std::string, std::string>> web_environment_choices(
    bool gpu, const std::function<const char*(const char*)>& lookup);

// Call first thing in main, while the process still has one thread: sets the choices above.
void prepare_web_environment();

}  // namespace vellora::shell
