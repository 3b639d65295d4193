#pragma once
// The one web-view profile of every window: shared web context (website data, the two schemes),
// settings, the injected page IPC object, and the policies (navigation, permissions).
#include <webkit2/webkit2.h>

#include <string>

namespace vellora::shell {

struct WebProfile {
  WebKitWebContext* context = nullptr;
  WebKitUserContentManager* content = nullptr;
  WebKitSettings* settings = nullptr;
  bool automation = false;  // web views are built controlled by automation (see automation.hpp)
};

// Registers the page scheme "vellora" and the command scheme "ipc" with the given handlers.
WebProfile make_web_profile(const std::string& data_dir, const std::string& cache_dir, bool console_to_stderr,
                            WebKitURISchemeRequestCallback page_handler, WebKitURISchemeRequestCallback ipc_handler,
                            gpointer handler_data);

// A web view of the profile, with the navigation and permission policies connected.
WebKitWebView* make_web_view(const WebProfile& profile);

// True when `uri` is on our pages' origin.
bool is_own_page(const char* uri);

}  // namespace vellora::shell
