#include "shell/gtk/web_profile.hpp"

#include <cstring>
#include <string_view>

#include "common/close_on_exec.hpp"
#include "shell/page_script.hpp"

namespace vellora::shell {
namespace {

constexpr const char* OWN_PREFIX = "vellora://localhost/";

// Navigation stays on our origin: a dropped file or a link must not replace a page. Frames may still
// show about:blank / about:srcdoc; new windows are never opened.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  auto* navigation = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(navigation));
  bool allowed = is_own_page(uri) || (uri && (std::strcmp(uri, "about:blank") == 0 || std::strcmp(uri, "about:srcdoc") == 0));
  if (allowed)
    webkit_policy_decision_use(decision);
  else
    webkit_policy_decision_ignore(decision);
  return TRUE;
}

// Only the tracker and the settings page (camera preview, microphone test) use capture devices.
bool may_capture(const char* uri) {
  if (!is_own_page(uri)) return false;
  std::string_view page(uri + std::strlen(OWN_PREFIX));
  page = page.substr(0, page.find_first_of("?#"));
  return page == "tracker.html" || page == "settings.html";
}

// Camera, microphone and device names for those pages only; everything else is refused.
gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer) {
  bool media = WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request) || WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request);
  if (media && may_capture(webkit_web_view_get_uri(view)))
    webkit_permission_request_allow(request);
  else
    webkit_permission_request_deny(request);
  return TRUE;
}

}  // namespace

bool is_own_page(const char* uri) { return uri && std::strncmp(uri, OWN_PREFIX, std::strlen(OWN_PREFIX)) == 0; }

WebProfile make_web_profile(const std::string& data_dir, const std::string& cache_dir, bool console_to_stderr,
                            WebKitURISchemeRequestCallback page_handler, WebKitURISchemeRequestCallback ipc_handler,
                            gpointer handler_data) {
  WebProfile profile;
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
  profile.context = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  webkit_web_context_set_cache_model(profile.context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);

  webkit_web_context_register_uri_scheme(profile.context, "vellora", page_handler, handler_data, nullptr);
  webkit_web_context_register_uri_scheme(profile.context, "ipc", ipc_handler, handler_data, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(profile.context);
  for (const char* scheme : {"vellora", "ipc"}) {
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
  }

  profile.settings = webkit_settings_new_with_settings(
      "enable-media-stream", TRUE,
      "media-playback-requires-user-gesture", FALSE,
      "enable-developer-extras", FALSE,
      "javascript-can-open-windows-automatically", FALSE,
      "enable-back-forward-navigation-gestures", FALSE,
      "enable-write-console-messages-to-stdout", console_to_stderr ? TRUE : FALSE,
      nullptr);

  // Pages keep full speed while hidden or covered (the hidden tracker page above all): no timer
  // throttling and no process suppression for hidden pages. The hidden tracker never has the focus,
  // so opening the camera must not wait for it.
  WebKitFeatureList* features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    const char* id = webkit_feature_get_identifier(feature);
    if (std::strcmp(id, "HiddenPageDOMTimerThrottling") == 0 || std::strcmp(id, "PageVisibilityBasedProcessSuppression") == 0 ||
        std::strcmp(id, "GetUserMediaRequiresFocus") == 0)
      webkit_settings_set_feature_enabled(profile.settings, feature, FALSE);
  }
  webkit_feature_list_unref(features);

  profile.content = webkit_user_content_manager_new();
  const char* allow[] = {"vellora://localhost/*", nullptr};
  std::string script(page_ipc_script());
  WebKitUserScript* user_script = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(profile.content, user_script);
  webkit_user_script_unref(user_script);
  return profile;
}

WebKitWebView* make_web_view(const WebProfile& profile) {
  // A web process may start for this view: it inherits nothing of ours, nor what a library left
  // without close-on-exec.
  close_on_exec_everywhere();
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", profile.context, "user-content-manager",
                                            profile.content, "settings", profile.settings, "is-controlled-by-automation",
                                            profile.automation ? TRUE : FALSE, nullptr));
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), nullptr);
  return view;
}

}  // namespace vellora::shell
