#pragma once
// Web-engine choices that live in the environment: they must be made before GTK or WebKit starts a
// thread, and the web processes inherit them.
#include <filesystem>

namespace vellora::shell {

// True when `dri_folder` holds a GPU render node (renderD*).
bool has_gpu_render_node(const std::filesystem::path& dri_folder = "/dev/dri");

// Call first thing in main, while the process still has one thread. Without a GPU render node
// WebKit's DMA-BUF renderer only adds a software GL stack to every start (about a third of a second
// before the first page runs under Xvfb), so the shared-memory renderer is chosen instead; a choice
// already made in the environment is kept.
void prepare_web_environment();

}  // namespace vellora::shell
