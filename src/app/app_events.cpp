/*
 * Three free handlers that run.cpp wires into the shell: one for the second-launch listener, and
 * two that run, in this order, on every window event.
 */
#include "app/app_events.hpp"

#include "app/settings_window.hpp"

namespace vellora::app {

void on_second_instance(shell::Shell& shell, const std::vector<std::string>&, const std::string&) {
  open_settings_window(shell);
}

void exit_on_avatar_destroyed(shell::Shell& shell, const std::string& label, shell::WindowEventKind event) {
  if (label == "avatar" && event == shell::WindowEventKind::Destroyed) shell.request_exit(0);
}

void tell_avatar_settings_closed(shell::Shell& shell, const std::string& label, shell::WindowEventKind event) {
  // The payload is the JSON text null, so the event carries no data.
  if (label == "settings" && event == shell::WindowEventKind::Destroyed) shell.emit_to("avatar", "vask://settings-closed", "null");
}

}  // namespace vellora::app
