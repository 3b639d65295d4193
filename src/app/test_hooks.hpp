#pragma once
// The test program only (vellora-test, built with VELLORA_TEST_HOOKS): when VELLORA_TEST_PAGES names
// a folder, pages come from it (and what it lacks from the embedded assets) and a few "__test_"
// commands exist for the end-to-end tests; "--automation" lets WebKitWebDriver drive the windows.
// Never compiled into the program users run.
#include "app/app.hpp"
#include "shell/gtk/gtk_shell.hpp"

namespace vellora::app {

// True when the test pages are in use; then `hooks` is wrapped with the test pages and commands.
bool install_test_hooks(Hooks& hooks);

// True when VELLORA_TEST_MOCK_CAPTURE is "1": pages see WebKit's mock cameras and microphones.
bool test_mock_capture_devices();

// True when WebKitWebDriver started the program: its capabilities pass "--automation".
bool started_for_automation(int argc, char** argv);

// Lets the driver take the application's windows.
shell::AutomationHook automation_hook();

}  // namespace vellora::app
