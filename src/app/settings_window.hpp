#pragma once
// Opens the settings window, or brings it forward when it is already open. Main thread.
#include "shell/shell.hpp"

namespace vellora::app {

shell::WindowDefinition settings_window_definition();

// Failures are written to standard error; the caller carries on.
void open_settings_window(shell::Shell& shell);

}  // namespace vellora::app
