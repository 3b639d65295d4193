#include "app/settings_window.hpp"

#include <cstdio>

#include "app/app_config.hpp"

namespace vellora::app {

shell::WindowDefinition settings_window_definition() {
  shell::WindowDefinition settings;
  settings.label = "settings";
  settings.url = "settings.html";
  settings.title = std::string(PRODUCT_NAME);
  settings.width = 980;
  settings.height = 680;
  settings.min_width = 760;
  settings.min_height = 520;
  settings.center = true;
  // 680 pixels and a title bar are taller than a 720-pixel screen's work area.
  settings.fit_work_area = true;
  settings.additional_browser_args = std::string(WEBVIEW_BROWSER_ARGS);
  return settings;
}

void open_settings_window(shell::Shell& shell) {
  if (shell.has_window("settings")) {
    // Each step may fail on its own (e.g. the window manager refuses); the others still run.
    (void)shell.unminimize("settings");
    (void)shell.show("settings");
    (void)shell.focus("settings");
    return;
  }
  if (auto built = shell.create_window(settings_window_definition()); !built)
    std::fprintf(stderr, "vask: could not open settings: %s\n", built.error().c_str());
}

}  // namespace vellora::app
