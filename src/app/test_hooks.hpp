#pragma once
// Test builds only (VELLORA_TEST_HOOKS): when VELLORA_TEST_PAGES names a folder, pages come from it
// and a few "__test_" commands exist for the end-to-end tests. Never compiled into a release build.
#include "app/app.hpp"

namespace vellora::app {

// True when the test pages are in use; then `hooks` is wrapped with the test pages and commands.
bool install_test_hooks(Hooks& hooks);

}  // namespace vellora::app
