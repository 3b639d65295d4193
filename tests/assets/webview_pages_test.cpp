// The embedded pages in a real WebKitGTK web view, served by serve_asset on the vellora scheme the
// way the shell registers it (secure, CORS-enabled). A user script installed before the page's own
// scripts records every content-security-policy violation.
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "assets/embedded_assets.hpp"
#include "assets/serve_asset.hpp"

namespace {

using vellora::assets::AssetStore;

const AssetStore& store() {
  static const AssetStore instance(vellora::assets::embedded_asset_table());
  return instance;
}

void answer(WebKitURISchemeRequest* request, gpointer) {
  const std::string uri = webkit_uri_scheme_request_get_uri(request);
  const std::string origin(vellora::assets::PAGES_ORIGIN);
  const std::string path = uri.rfind(origin, 0) == 0 ? uri.substr(origin.size()) : "/";
  const auto response = vellora::assets::serve_asset(store(), {uri, path});

  GBytes* bytes = g_bytes_new(response.body.data(), response.body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* reply = webkit_uri_scheme_response_new(stream, static_cast<gint64>(response.body.size()));
  webkit_uri_scheme_response_set_status(reply, static_cast<guint>(response.status), nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : response.headers) {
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

constexpr const char* kRecorder = R"js(
  window.__violations = [];
  document.addEventListener("securitypolicyviolation", (e) => {
    window.__violations.push(`${e.violatedDirective} ${e.blockedURI} ${e.sourceFile}:${e.lineNumber}`);
  }, true);
)js";

// One window with one web view showing one page of our origin.
class PageProbe {
 public:
  explicit PageProbe(const std::string& path) : loop_(g_main_loop_new(nullptr, FALSE), g_main_loop_unref) {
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
    g_signal_connect(view_, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                       if (event == WEBKIT_LOAD_FINISHED) static_cast<PageProbe*>(self)->quit();
                     }),
                     this);
    webkit_web_view_load_uri(view_, (std::string(vellora::assets::PAGES_ORIGIN) + path).c_str());
    run_for(20000);
    settle(1500);  // module scripts, dynamic imports and their first frames
  }
  ~PageProbe() { gtk_widget_destroy(window_); }

  void settle(guint ms) { run_for(ms); }

  // Runs `body` as an async function in the page; returns what it resolves to, as a string.
  std::string call(const std::string& body) {
    result_.reset();
    webkit_web_view_call_async_javascript_function(
        view_, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        +[](GObject* view, GAsyncResult* result, gpointer self) {
          auto* probe = static_cast<PageProbe*>(self);
          GError* error = nullptr;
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
          probe->quit();
        },
        this);
    run_for(30000);
    return result_.value_or("timeout");
  }

  std::string violations() { return call("return JSON.stringify(window.__violations);"); }

 private:
  void quit() { g_main_loop_quit(loop_.get()); }
  void run_for(guint ms) {
    const guint timer = g_timeout_add(ms, +[](gpointer loop) {
      g_main_loop_quit(static_cast<GMainLoop*>(loop));
      return G_SOURCE_REMOVE;
    }, loop_.get());
    g_main_loop_run(loop_.get());
    if (GSource* source = g_main_context_find_source_by_id(nullptr, timer)) g_source_destroy(source);
  }

  std::unique_ptr<GMainLoop, decltype(&g_main_loop_unref)> loop_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::optional<std::string> result_;
};

class PagesInWebView : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!web_context_ready()) GTEST_SKIP() << "needs a display";
  }
};

TEST_F(PagesInWebView, EveryPageLoadsWithoutPolicyViolation) {
  for (const char* path : {"/", "/settings", "/tracker.html"}) {
    SCOPED_TRACE(path);
    PageProbe page(path);
    EXPECT_EQ(page.call("return document.querySelectorAll('script[type=module]').length > 0;"), "true");
    EXPECT_EQ(page.violations(), "[]");
    // Text evaluated as code is refused everywhere, and the refusal is reported.
    EXPECT_EQ(page.call("try { eval('1'); return 'ran'; } catch (e) { return e.name; }"), "EvalError");
  }
}

TEST_F(PagesInWebView, AvatarPageBlocksInjectedInlineStyleButNotTheCssom) {
  PageProbe page("/");
  EXPECT_EQ(page.call("return document.querySelectorAll('style[nonce]').length;"), "1")
      << "the avatar page carries one inline style element, admitted by its nonce; without a nonce in "
         "style-src, 'unsafe-inline' would admit injected styles too";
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
  EXPECT_EQ(outcome, R"({"injected":false,"cssom":"7px","reported":true})");
}

TEST_F(PagesInWebView, TrackerPageCompilesTheMediaPipeWasmWhileStreaming) {
  PageProbe page("/tracker.html");
  // compileStreaming refuses any response not typed application/wasm.
  const std::string outcome = page.call(R"js(
    try {
      const module = await WebAssembly.compileStreaming(fetch("/mediapipe/wasm/vision_wasm_internal.wasm"));
      return "compiled " + (WebAssembly.Module.exports(module).length > 0);
    } catch (e) {
      return "failed " + e;
    }
  )js");
  EXPECT_EQ(outcome, "compiled true");
  EXPECT_EQ(page.violations(), "[]");
}

}  // namespace
