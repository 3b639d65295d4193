#pragma once
// The set-up hook: brings the back end into its running state once the avatar window exists.
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>

#include "common/expected.hpp"
#include "core/core_state.hpp"

namespace vellora::core {

// How long the settings window opened at start waits for the avatar page.
inline constexpr std::chrono::milliseconds kSettingsWaitForAvatar{3000};

struct SetupOptions {
  std::optional<std::filesystem::path> data_folder;  // default: resolve_data_folder()
  std::shared_ptr<Neighbours> neighbours;            // default: the real neighbours
  std::shared_ptr<AsyncRuntime> runtime;             // default: two coroutine workers, default lanes
  bool start_input_threads = true;
};

// Runs once, on the main thread, in this order: copy the legacy folder when the data folder is
// missing; build the account store with its HTTP client; read "config.json" and "mcp-token"; build
// the live hub (which starts the live-events task); build Core; build the tray; apply the settings;
// start the input threads "vask-raw-input" and "vask-gamepad"; place the avatar window at the
// bottom-right; unless "openSettingsOnStart" is false, have the settings window open once the avatar
// page has loaded (or after kSettingsWaitForAvatar, should it never load), so the avatar's web
// process starts alone; start the update check. Fails (fatal for the caller) when the data folder cannot be found, the HTTP client or the
// tray cannot be built, or a thread cannot be started.
Expected<std::shared_ptr<Core>> setup(shell::Shell& shell, SetupOptions options = {});

}  // namespace vellora::core
