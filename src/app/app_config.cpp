#include "app/app_config.hpp"

namespace vellora::app {

shell::WindowDefinition avatar_window_definition() {
  shell::WindowDefinition avatar;
  avatar.label = "avatar";
  avatar.url = "index.html";
  avatar.title = std::string(PRODUCT_NAME);
  avatar.width = 460;
  avatar.height = 460;
  avatar.min_width = 160;
  avatar.min_height = 160;
  avatar.transparent = true;
  avatar.decorations = false;
  avatar.shadow = false;
  avatar.always_on_top = true;
  avatar.additional_browser_args = std::string(WEBVIEW_BROWSER_ARGS);
  // The core watches this page and loads it again itself, with a stand-in where a character crashed it.
  avatar.reload_when_crashed = false;
  return avatar;
}

shell::WindowDefinition tracker_window_definition() {
  shell::WindowDefinition window;
  window.label = "tracker";
  window.url = "tracker.html";
  window.title = "Vellora tracker";
  window.width = 320;
  window.height = 240;
  window.visible = false;
  window.focus = false;
  window.skip_taskbar = true;
  window.additional_browser_args = std::string(WEBVIEW_BROWSER_ARGS);
  return window;
}

}  // namespace vellora::app
