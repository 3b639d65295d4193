#pragma once
// The core's entry points for the application shell: the set-up hook, the command handler and the
// window events. They share the one Core that the set-up builds.
#include <functional>
#include <string>

#include "common/expected.hpp"
#include "core/setup.hpp"
#include "shell/shell.hpp"

namespace vellora::core {

struct AppHooks {
  std::function<Expected<void>(shell::Shell&)> setup;
  // Answers every request: the core's commands, and an error naming any other command.
  std::function<void(shell::Shell&, shell::IpcRequest, shell::IpcResponder)> dispatch;
  // Main thread; events before the set-up are not the core's.
  std::function<void(shell::Shell&, const std::string& label, shell::WindowEventKind event)> window_event;
};

AppHooks make_app_hooks(SetupOptions options = {});

// The same hooks over the process's one Core (the application's state registry), for main():
// .setup = vellora::core::setup_hook, .dispatch = vellora::core::dispatch_hook,
// .window_event = vellora::core::window_event_hook.
Expected<void> setup_hook(shell::Shell& shell);
void dispatch_hook(shell::Shell& shell, shell::IpcRequest request, shell::IpcResponder respond);
void window_event_hook(shell::Shell& shell, const std::string& label, shell::WindowEventKind event);

}  // namespace vellora::core
