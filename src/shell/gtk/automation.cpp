/*
 * Turns on WebDriver automation for a profile: enable_automation flags the profile, allows
 * automation on its context and keeps a heap AutomationState that the "automation-started"
 * connection owns and deletes when it is disconnected. Each new session is told the application's
 * name and version, and its requests for a browsing context go to the stored pick_view.
 */
#include "shell/gtk/automation.hpp"

#include <memory>

namespace vellora::shell {
namespace {

struct AutomationState {
  AutomationInfo info;
  std::function<WebKitWebView*()> pick_view;
};

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
  // Whatever pick_view returns goes to WebKit unchanged, a null when it has no view left to give.
  return static_cast<AutomationState*>(data)->pick_view();
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* state = static_cast<AutomationState*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, state->info.name.c_str());
  webkit_application_info_set_version(info, static_cast<guint64>(state->info.major), static_cast<guint64>(state->info.minor),
                                      static_cast<guint64>(state->info.micro));
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  // Every session's handler shares the one state, which the context's connection owns rather than
  // the session.
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), data);
}

}  // namespace

void enable_automation(WebProfile& profile, const AutomationInfo& info, std::function<WebKitWebView*()> pick_view) {
  profile.automation = true;
  webkit_web_context_set_automation_allowed(profile.context, TRUE);
  // Lives as long as the context, which lives as long as the process.
  auto* state = new AutomationState{info, std::move(pick_view)};
  g_signal_connect_data(profile.context, "automation-started", G_CALLBACK(on_automation_started), state,
                        [](gpointer data, GClosure*) { delete static_cast<AutomationState*>(data); }, GConnectFlags{});
}

}  // namespace vellora::shell
