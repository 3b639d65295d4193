#pragma once
// Test builds only (VELLORA_TEST_HOOKS): when VELLORA_TEST_PAGES names a folder, pages come from it
// (and what it lacks from the embedded assets) and a few "__test_" commands exist for the
// end-to-end tests. Never compiled into a release build.
#include "app/app.hpp"

namespace vellora::app {

// True when the test pages are in use; then `hooks` is wrapped with the test pages and commands.
bool install_test_hooks(Hooks& hooks);

// True when VELLORA_TEST_MOCK_CAPTURE is "1": pages see WebKit's mock cameras and microphones.
bool test_mock_capture_devices();

}  // namespace vellora::app
