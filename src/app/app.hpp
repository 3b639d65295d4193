#pragma once
// Start-up and the application shell: one running copy, the avatar window, the set-up hook, the
// page commands, and every way the process ends.
#include <functional>
#include <string>

#include "common/expected.hpp"
#include "shell/shell.hpp"

namespace vellora::app {

// What other modules plug into the application. Each may be left empty.
struct Hooks {
  // Runs once on the main thread after the avatar window exists, before events are dispatched.
  // An error aborts the start. Empty: opens the settings window.
  std::function<Expected<void>(shell::Shell&)> setup;
  // Serves the pages' origin vellora://localhost/. Empty: every page is missing (404).
  std::function<shell::SchemeResponse(const shell::SchemeRequest&)> serve;
  // The application's own commands; the shell has already checked the page's origin.
  std::function<void(shell::Shell&, shell::IpcRequest, shell::IpcResponder)> dispatch;
  // Every window event, on the main thread, after the application's own handling of it.
  std::function<void(shell::Shell&, const std::string& label, shell::WindowEventKind event)> window_event;
};

// Clears WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS, then runs the application. Never returns: the process
// ends with code 0 on every exit path, or aborts after one line on standard error.
[[noreturn]] void main_entry(int argc, char** argv, Hooks hooks);

}  // namespace vellora::app
