#pragma once
// A Core over the in-memory shell, in a temporary data folder, with neighbours that record what
// the core asks of them.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <future>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "common/input_paused.hpp"
#include "core/commands.hpp"
#include "core/setup.hpp"
#include "shell/fake/fake_shell.hpp"
#include "test_files.hpp"

namespace vellora::core::testing {

namespace fs = std::filesystem;

struct TempFolder : vellora::testing::TempFolder {
  TempFolder() : vellora::testing::TempFolder("vellora-core") {}
};
using vellora::testing::read_file;
using vellora::testing::write_file;

// Records the neighbours' calls the core makes; everything else keeps the default body.
class RecordingNeighbours : public Neighbours {
 public:
  void apply_live_settings(const std::shared_ptr<live::LiveHub>&, const Json& settings) override {
    std::lock_guard lock(mutex);
    live_settings.push_back(settings);
  }
  void send_live_event(const std::shared_ptr<live::LiveHub>&, live::LiveEvent event) override {
    std::lock_guard lock(mutex);
    live_events.push_back(std::move(event));
  }
  void open_settings_window(shell::Shell& shell) override {
    ++settings_opened;
    Neighbours::open_settings_window(shell);
  }
  void start_update_check(Core&) override { ++update_checks; }

  std::mutex mutex;
  std::vector<Json> live_settings;
  std::vector<live::LiveEvent> live_events;
  int settings_opened = 0;
  int update_checks = 0;
};

inline shell::WindowDefinition avatar_window() {
  shell::WindowDefinition window;
  window.label = "avatar";
  window.url = "index.html";
  window.width = 460;
  window.height = 460;
  window.decorations = false;
  window.transparent = true;
  return window;
}

class CoreFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    INPUT_PAUSED.store(false);
    ASSERT_TRUE(shell.create_window(avatar_window()));
  }

  // Runs the set-up over the temporary data folder.
  std::shared_ptr<Core> start() {
    SetupOptions options;
    options.data_folder = folder();
    options.neighbours = neighbours;
    options.runtime = runtime;
    options.start_input_threads = false;
    auto built = setup(shell, options);
    EXPECT_TRUE(built) << (built ? "" : built.error());
    return built ? *built : nullptr;
  }

  fs::path folder() const { return temp.path / "share" / "app.vellora.desktop"; }
  fs::path config_file() const { return folder() / "config.json"; }

  // Sends one command as a page would and waits for its reply.
  shell::IpcReply invoke(const std::shared_ptr<Core>& core, const std::string& command, const std::string& body = "{}",
                         const std::string& window = "settings") {
    return send(core, command, body, window).get();
  }

  // Sends one command as a page would; its reply comes through the future.
  std::future<shell::IpcReply> send(const std::shared_ptr<Core>& core, const std::string& command,
                                    const std::string& body = "{}", const std::string& window = "settings") {
    shell::IpcRequest request;
    request.window_label = window;
    request.origin = "vellora://localhost";
    request.command = command;
    request.body = body;
    auto promise = std::make_shared<std::promise<shell::IpcReply>>();
    auto reply = promise->get_future();
    const bool handled = dispatch_command(core, request, [promise](shell::IpcReply answer) { promise->set_value(std::move(answer)); });
    if (!handled) promise->set_value(shell::IpcReply::error(unknown_command_error(command)));
    return reply;
  }

  TempFolder temp;
  shell::FakeShell shell;
  std::shared_ptr<RecordingNeighbours> neighbours = std::make_shared<RecordingNeighbours>();
  std::shared_ptr<AsyncRuntime> runtime;  // null: the set-up's own
};

}  // namespace vellora::core::testing
