#pragma once
// The Shell over GTK 3 and WebKitGTK 4.1. Call gtk_init_check() before make_gtk_shell().
#include <memory>
#include <optional>
#include <string>

#include "shell/shell.hpp"

namespace vellora::shell {

// How the application names itself to a WebDriver driver (see automation.hpp).
struct AutomationInfo {
  std::string name;  // what the driver matches the "browserName" capability against
  int major = 0, minor = 0, micro = 0;
};

struct GtkShellOptions {
  std::string web_data_dir;   // persistent website data of every page (local storage, IndexedDB)
  std::string web_cache_dir;
  std::string icon_dir;       // folder with the application's PNG icons; tray icon names resolve here
  std::string window_icon;    // PNG given to every window; empty for none
  bool console_to_stderr = false;  // copy page console messages to standard error (tests)
  bool mock_capture_devices = false;  // WebKit's mock cameras and microphones in place of real ones (tests)
  std::string spool_dir;      // large raw command bodies wait here (unnamed files); empty: in memory
  std::optional<AutomationInfo> automation;  // set only when a test build was started for automation
};

std::unique_ptr<Shell> make_gtk_shell(const GtkShellOptions& options);

}  // namespace vellora::shell
