#include "shell/gtk/web_environment.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using vellora::shell::has_gpu_render_node;

TEST(WebEnvironment, RenderNodeDetection) {
  fs::path root = fs::temp_directory_path() / ("vellora-dri-" + std::to_string(::getpid()));
  fs::remove_all(root);
  struct Case {
    const char* name;
    std::vector<const char*> entries;
    bool expected;
  };
  // A display-only card (card0) is not a render node; a missing folder means no GPU.
  for (const Case& c : {Case{"missing", {}, false}, Case{"empty", {}, false}, Case{"card only", {"card0", "by-path"}, false},
                        Case{"render node", {"card0", "renderD128"}, true}}) {
    fs::path dri = root / c.name;
    if (std::string(c.name) != "missing") fs::create_directories(dri);
    for (const char* entry : c.entries) std::ofstream(dri / entry).put('x');
    EXPECT_EQ(has_gpu_render_node(dri), c.expected) << c.name;
  }
  fs::remove_all(root);
}
