#pragma once
// The core's two entry points for the application shell: the set-up hook and the command handler.
// They share the one Core that the set-up builds.
#include <functional>

#include "common/expected.hpp"
#include "core/setup.hpp"
#include "shell/shell.hpp"

namespace vellora::core {

struct AppHooks {
  std::function<Expected<void>(shell::Shell&)> setup;
  // Answers every request: the core's commands, and an error naming any other command.
  std::function<void(shell::Shell&, shell::IpcRequest, shell::IpcResponder)> dispatch;
};

AppHooks make_app_hooks(SetupOptions options = {});

// The same two hooks over the process's one Core (the application's state registry), for main():
// .setup = vellora::core::setup_hook, .dispatch = vellora::core::dispatch_hook.
Expected<void> setup_hook(shell::Shell& shell);
void dispatch_hook(shell::Shell& shell, shell::IpcRequest request, shell::IpcResponder respond);

}  // namespace vellora::core
