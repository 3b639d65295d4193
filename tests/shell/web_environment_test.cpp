/*
 * Tests the two helpers that set up the web view's environment: spotting a GPU render node in a
 * device folder, and which variables to set given whether there is one and what the environment
 * already holds.
 */
#include "shell/gtk/web_environment.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace fs = std::filesystem;
using vellora::shell::has_gpu_render_node;
using vellora::shell::web_environment_choices;

TEST(WebEnvironment, RenderNodeDetection) {
  // Naming the folder by process id keeps separate test processes apart, and clearing it first
  // removes anything an earlier failed run left behind.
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
    // Only the "missing" case gets no folder, so detection must read a path that does not exist as
    // no GPU rather than fail.
    if (std::string(c.name) != "missing") fs::create_directories(dri);
    for (const char* entry : c.entries) std::ofstream(dri / entry).put('x');
    EXPECT_EQ(has_gpu_render_node(dri), c.expected) << c.name;
  }
  fs::remove_all(root);
}

TEST(WebEnvironment, ChoicesWithoutAGpuKeepWhatTheEnvironmentHolds) {
  using Vars = std::map<std::string, std::string>;
  struct Case {
    bool gpu;
    Vars environment;
    Vars expected;
  };
  const Case cases[] = {
      {true, {}, {}},
      {false, {}, {{"LP_NUM_THREADS", "2"}}},
      {false, {{"WEBKIT_FORCE_DMABUF_RENDERER", "1"}}, {{"LP_NUM_THREADS", "2"}}},
      {false, {{"WEBKIT_DISABLE_DMABUF_RENDERER", "0"}, {"LP_NUM_THREADS", "8"}}, {}},
  };
  for (const Case& c : cases) {
    // Answers like getenv from the case's map: a name that is not there gives nullptr.
    auto lookup = [&](const char* name) -> const char* {
      auto found = c.environment.find(name);
      return found == c.environment.end() ? nullptr : found->second.c_str();
    };
    Vars chosen;
    // Gathering the choices into a map makes the check ignore their order.
    for (const auto& [name, value] : web_environment_choices(c.gpu, lookup)) chosen[name] = value;
    EXPECT_EQ(chosen, c.expected) << "gpu=" << c.gpu << " set=" << c.environment.size();
  }
}
