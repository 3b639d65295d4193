#pragma once
// Lets WebKitWebDriver drive the application's windows. Test builds only, and only when the program
// was started for automation: every web view is then controlled by automation, so each window is a
// WebDriver window handle.
#include <webkit2/webkit2.h>

#include <functional>

#include "shell/gtk/gtk_shell.hpp"
#include "shell/gtk/web_profile.hpp"

namespace vellora::shell {

// Allows automation on the profile's context. A driver's session that asks for a browsing context
// gets `pick_view()`: the application opens its own windows and never makes one for the driver.
void enable_automation(WebProfile& profile, const AutomationInfo& info, std::function<WebKitWebView*()> pick_view);

}  // namespace vellora::shell
