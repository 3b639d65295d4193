#pragma once
// The Shell over GTK 3 and WebKitGTK 4.1. Call gtk_init_check() before make_gtk_shell().
#include <functional>
#include <memory>
#include <string>

#include "shell/gtk/web_profile.hpp"
#include "shell/shell.hpp"

namespace vellora::shell {

// Lets a WebDriver driver take the shell's windows (see automation.hpp). Only the test program
// links the code that does it; `pick_view` answers the driver's request for a window.
using AutomationHook = std::function<void(WebProfile& profile, std::function<WebKitWebView*()> pick_view)>;

struct GtkShellOptions {
  std::string web_data_dir;   // persistent website data of every page (local storage, IndexedDB)
  std::string web_cache_dir;
  std::string icon_dir;       // folder with the application's PNG icons; tray icon names resolve here
  std::string window_icon;    // PNG given to every window; empty for none
  bool console_to_stderr = false;  // copy page console messages to standard error (tests)
  bool mock_capture_devices = false;  // WebKit's mock cameras and microphones in place of real ones (tests)
  std::string spool_dir;      // large raw command bodies wait here (unnamed files); empty: in memory
  AutomationHook automation;  // set only when the test program was started for automation
};

std::unique_ptr<Shell> make_gtk_shell(const GtkShellOptions& options);

}  // namespace vellora::shell
