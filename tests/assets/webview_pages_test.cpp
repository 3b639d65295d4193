// The embedded pages in a real WebKitGTK web view, served by serve_asset on the vellora scheme the
// way the shell registers it (secure, CORS-enabled). A user script installed before the page's own
// scripts records every content-security-policy violation.
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "assets/embedded_assets.hpp"
#include "assets/serve_asset.hpp"

namespace {

using vellora::assets::AssetStore;

// One store over the embedded table, built on first use and kept for the rest of the process.
const AssetStore& store() {
  static const AssetStore instance(vellora::assets::embedded_asset_table());
  return instance;
}

// The scheme handler strips the pages origin from the URI to get the path, serving any other URI
// as '/'. It passes that path to serve_asset and copies the status and headers into the WebKit
// response.
void answer(WebKitURISchemeRequest* request, gpointer) {
  const std::string uri = webkit_uri_scheme_request_get_uri(request);
  const std::string origin(vellora::assets::PAGES_ORIGIN);
  const std::string path = uri.rfind(origin, 0) == 0 ? uri.substr(origin.size()) : "/";
  const auto response = vellora::assets::serve_asset(store(), {uri, path});

  // g_bytes_new copies the body, so the response string may go when this function returns. The
  // references taken here are released after the request is finished.
  GBytes* bytes = g_bytes_new(response.body.data(), response.body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* reply = webkit_uri_scheme_response_new(stream, static_cast<gint64>(response.body.size()));
  webkit_uri_scheme_response_set_status(reply, static_cast<guint>(response.status), nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : response.headers) {
    // The content type is set on the response itself as well as in the header list; the wasm test
    // depends on it arriving as application/wasm.
    if (name == "Content-Type") webkit_uri_scheme_response_set_content_type(reply, value.c_str());
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(reply, headers);
  webkit_uri_scheme_request_finish_with_response(request, reply);
  g_object_unref(reply);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

bool web_context_ready() {
  // Runs once per process and caches the outcome. Without a display each fixture skips rather than
  // fails, and the scheme is never registered twice.
  static const bool ready = [] {
    if (!std::getenv("DISPLAY") || !gtk_init_check(nullptr, nullptr)) return false;
    WebKitWebContext* context = webkit_web_context_get_default();
    webkit_web_context_register_uri_scheme(context, "vellora", answer, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, "vellora");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "vellora");
    return true;
  }();
  return ready;
}

// Injected at document start, so violations caused by the page's first scripts are recorded too.
// Listening in the capture phase on the document catches events from any element.
constexpr const char* kRecorder = R"js(
  window.__violations = [];
  document.addEventListener("securitypolicyviolation", (e) => {
    window.__violations.push(`${e.violatedDirective} ${e.blockedURI} ${e.sourceFile}:${e.lineNumber}`);
  }, true);
)js";

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Each only ends a wait that would never succeed: a busy machine takes far less.
constexpr auto kLoadLimit = 90s;
constexpr auto kAnswerLimit = 60s;

// Runs the main loop until `done` holds or `limit` has passed; whether it held.
bool run_until(const std::function<bool()>& done, Clock::duration limit) {
  // The 20 ms timer wakes a blocking g_main_context_iteration, so the deadline and done are
  // rechecked even when nothing else happens.
  const guint wake = g_timeout_add(20, +[](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  const auto deadline = Clock::now() + limit;
  while (!done() && Clock::now() < deadline) g_main_context_iteration(nullptr, TRUE);
  g_source_remove(wake);
  // Checked once more, so a condition met on the last iteration still counts.
  return done();
}

// One window with one web view showing one page of our origin, loaded and started.
class PageProbe {
 public:
  // The constructor blocks: it loads the page, then asks every 100 ms whether it has marked itself
  // ready. On a time-out problem_ is set and it returns early; the destructor still removes the
  // window.
  explicit PageProbe(const std::string& path) {
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    WebKitUserScript* recorder = webkit_user_script_new(kRecorder, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, recorder);
    webkit_user_script_unref(recorder);
    view_ = WEBKIT_WEB_VIEW(webkit_web_view_new_with_user_content_manager(content));
    g_object_unref(content);
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window_), 460, 460);
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    gtk_widget_show_all(window_);
    // The callback writes loaded_ through the user-data pointer. The lambda captures nothing, so
    // it converts to a plain function pointer for GLib.
    g_signal_connect(view_, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer loaded) {
                       if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(loaded) = true;
                     }),
                     &loaded_);
    webkit_web_view_load_uri(view_, (std::string(vellora::assets::PAGES_ORIGIN) + path).c_str());
    if (!run_until([this] { return loaded_; }, kLoadLimit)) {
      problem_ = path + " did not finish loading within 90 s";
      return;
    }
    // Module scripts, dynamic imports and the first data drawn: each page marks the end of its start.
    const auto deadline = Clock::now() + kLoadLimit;
    std::string ready;
    // call runs the main loop while waiting, so each poll also lets the page progress.
    while ((ready = call("return document.documentElement.dataset.ready === '1';")) != "true") {
      if (Clock::now() > deadline) {
        problem_ = path + " did not mark itself ready within 90 s (last answer: " + ready + ")";
        return;
      }
      run_until([] { return false; }, 100ms);
    }
  }
  // Destroying the window also destroys the view it contains.
  ~PageProbe() { gtk_widget_destroy(window_); }

  // Empty once the page has loaded and started; else what did not happen.
  const std::string& problem() const { return problem_; }

  // Runs `body` as an async function in the page; returns what it resolves to, as a string.
  std::string call(const std::string& body) {
    // Cleared first, so the wait below ends on this call's answer, not an earlier one.
    result_.reset();
    webkit_web_view_call_async_javascript_function(
        view_, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        +[](GObject* view, GAsyncResult* result, gpointer self) {
          auto* probe = static_cast<PageProbe*>(self);
          GError* error = nullptr;
          // Failures become text starting with 'error: ', so callers compare strings in both
          // cases.
          JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
          if (value) {
            char* text = jsc_value_to_string(value);
            probe->result_ = text;
            g_free(text);
            g_object_unref(value);
          } else {
            probe->result_ = std::string("error: ") + (error ? error->message : "unknown");
            g_clear_error(&error);
          }
        },
        this);
    // On a time-out the caller gets this text in place of a result.
    if (!run_until([this] { return result_.has_value(); }, kAnswerLimit)) return "no answer within 60 s";
    return *result_;
  }

  // The recorded violations as JSON text; '[]' means none were seen.
  std::string violations() { return call("return JSON.stringify(window.__violations);"); }

 private:
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  bool loaded_ = false;
  std::string problem_;
  std::optional<std::string> result_;
};

class PagesInWebView : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skips rather than fails where GTK cannot start.
    if (!web_context_ready()) GTEST_SKIP() << "needs a display";
  }
};

TEST_F(PagesInWebView, EveryPageLoadsWithoutPolicyViolation) {
  for (const char* path : {"/", "/settings", "/tracker.html"}) {
    SCOPED_TRACE(path);
    PageProbe page(path);
    ASSERT_EQ(page.problem(), "");
    // Every page must start at least one module script.
    EXPECT_EQ(page.call("return document.querySelectorAll('script[type=module]').length > 0;"), "true");
    EXPECT_EQ(page.violations(), "[]");
    // Text evaluated as code is refused everywhere, and the refusal is reported.
    EXPECT_EQ(page.call("try { eval('1'); return 'ran'; } catch (e) { return e.name; }"), "EvalError");
  }
}

TEST_F(PagesInWebView, AvatarPageBlocksInjectedInlineStyleButNotTheCssom) {
  PageProbe page("/");
  ASSERT_EQ(page.problem(), "");
  EXPECT_EQ(page.call("return document.querySelectorAll('style[nonce]').length;"), "1")
      << "the avatar page carries one inline style element, admitted by its nonce; without a nonce in "
         "style-src, 'unsafe-inline' would admit injected styles too";
  // Injects a style element without a nonce, then sets a style through the CSSOM. The 50 ms wait
  // gives the violation event time to reach the recorder.
  const std::string outcome = page.call(R"js(
    const probe = document.createElement("div");
    document.body.appendChild(probe);
    const style = document.createElement("style");
    style.textContent = "#vellora-probe { width: 33px; }";
    probe.id = "vellora-probe";
    document.head.appendChild(style);
    const injected = getComputedStyle(probe).width;
    probe.style.height = "7px";
    const cssom = getComputedStyle(probe).height;
    await new Promise((resolve) => setTimeout(resolve, 50));
    const reported = window.__violations.some((v) => v.startsWith("style-src"));
    probe.remove();
    style.remove();
    return JSON.stringify({ injected: injected === "33px", cssom, reported });
  )js");
  // The injected rule must not apply, the CSSOM height must, and a style-src violation must be
  // reported.
  EXPECT_EQ(outcome, R"({"injected":false,"cssom":"7px","reported":true})");
}

TEST_F(PagesInWebView, TrackerPageCompilesTheMediaPipeWasmWhileStreaming) {
  PageProbe page("/tracker.html");
  ASSERT_EQ(page.problem(), "");
  // compileStreaming refuses any response not typed application/wasm.
  const std::string outcome = page.call(R"js(
    try {
      const module = await WebAssembly.compileStreaming(fetch("/mediapipe/wasm/vision_wasm_internal.wasm"));
      return "compiled " + (WebAssembly.Module.exports(module).length > 0);
    } catch (e) {
      return "failed " + e;
    }
  )js");
  // More than zero exports shows a real module was compiled, not just that the fetch succeeded.
  EXPECT_EQ(outcome, "compiled true");
  EXPECT_EQ(page.violations(), "[]");
}

}  // namespace
