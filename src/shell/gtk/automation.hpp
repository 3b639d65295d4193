#pragma once
// Lets WebKitWebDriver drive the application's windows. Linked into the test program only, and used
// only when it was started for automation: every web view is then controlled by automation, so each
// window is a WebDriver window handle.
#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "shell/gtk/web_profile.hpp"

namespace vellora::shell {

// How the application names itself to a WebDriver driver.
struct AutomationInfo {
  std::string name;  // what the driver matches the "browserName" capability against
  int major = 0, minor = 0, micro = 0;
};

// Allows automation on the profile's context. A driver's session that asks for a browsing context
// gets `pick_view()`: the application opens its own windows and never makes one for the driver.
void enable_automation(WebProfile& profile, const AutomationInfo& info, std::function<WebKitWebView*()> pick_view);

}  // namespace vellora::shell
