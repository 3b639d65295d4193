#pragma once
// How the running application reacts to a second launch and to its windows' events. Main thread.
#include <string>
#include <vector>

#include "shell/shell.hpp"

namespace vellora::app {

// A second launch brings the settings window forward; its arguments and folder change nothing.
void on_second_instance(shell::Shell& shell, const std::vector<std::string>& args, const std::string& cwd);

// Destroying the window labelled exactly "avatar" ends the application with code 0; every other
// event of every window is ignored here.
void exit_on_avatar_destroyed(shell::Shell& shell, const std::string& label, shell::WindowEventKind event);

// Destroying the window labelled "settings" sends "vask://settings-closed" to the avatar window: a
// design preview shown for the settings window must not outlive it, and the page's own farewell
// may be lost as the window goes.
void tell_avatar_settings_closed(shell::Shell& shell, const std::string& label, shell::WindowEventKind event);

}  // namespace vellora::app
