#include "shell/gtk/gtk_shell.hpp"

#include <gdk/gdkx.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <thread>

#include "common/close_on_exec.hpp"
#include "shell/crash_pauses.hpp"
#include "shell/gtk/background_work.hpp"
#include "shell/gtk/option_menu_style.hpp"
#include "shell/gtk/tray.hpp"
#include "shell/gtk/web_processes.hpp"
#include "shell/gtk/web_profile.hpp"
#include "shell/gtk/work_area_fit.hpp"
#include "shell/ipc_router.hpp"
#include "shell/page_script.hpp"
#include "shell/request_body.hpp"

namespace vellora::shell {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kOrigin = "vellora://localhost/";

// Where hidden windows live: left of and above every monitor (X coordinates are 16-bit).
constexpr int kOffScreen = -20000;

// How long a web process has at exit to end when asked, before it is killed.
constexpr std::chrono::milliseconds kWebProcessGrace{500};

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Whether the pointer's button (1 to 5) is down right now, as the X server has it: a release may
// still wait in our event queue.
bool button_held(GtkWidget* window, guint button) {
  GdkWindow* gdk = gtk_widget_get_window(window);
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(window));
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!gdk || !pointer || button < 1 || button > 5) return false;
  GdkModifierType state{};
  gdk_device_get_state(pointer, gdk, nullptr, &state);
  return (state & (GDK_BUTTON1_MASK << (button - 1))) != 0;
}

// A task posted to the main loop (post, post_after): the source owns it, runs it once and frees it.
gboolean run_posted_task(gpointer task) {
  (*static_cast<std::function<void()>*>(task))();
  return G_SOURCE_REMOVE;
}
void free_posted_task(gpointer task) { delete static_cast<std::function<void()>*>(task); }
gpointer box_task(std::function<void()> task) { return std::make_unique<std::function<void()>>(std::move(task)).release(); }

// Runs a callback shared by several triggers the first time one of them fires.
void run_once(const std::shared_ptr<std::function<void()>>& callback) {
  if (!*callback) return;
  auto then = std::move(*callback);
  *callback = nullptr;
  then();
}

// Answers a scheme request on the main thread. The body is handed over, not copied (it may be
// megabytes).
void finish_request(WebKitURISchemeRequest* request, int status, const Headers& headers, std::string body) {
  const auto size = static_cast<gint64>(body.size());
  auto owned = std::make_unique<std::string>(std::move(body));
  GBytes* bytes = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                             [](gpointer text) { delete static_cast<std::string*>(text); }, owned.get());
  owned.release();
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
  SoupMessageHeaders* soup_headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : headers) {
    if (lower(name) == "content-type") webkit_uri_scheme_response_set_content_type(response, value.c_str());
    soup_message_headers_append(soup_headers, name.c_str(), value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response, soup_headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// Request bodies are read a piece at a time from the main loop, so a large one never stalls the
// windows; beyond kBodyInMemory bytes a raw body is spooled to the disk.
constexpr gsize kBodyPiece = 1 << 20;
constexpr std::size_t kBodyInMemory = 8 << 20;

}  // namespace

class GtkShell final : public Shell, private PageHost {
 public:
  explicit GtkShell(const GtkShellOptions& options);
  ~GtkShell() override;

  void set_scheme_handler(std::function<SchemeResponse(const SchemeRequest&)> handler) override {
    scheme_handler_ = std::make_shared<const SchemeHandler>(std::move(handler));
  }
  void set_ipc_handler(std::function<void(IpcRequest, IpcResponder)> handler) override {
    router_.set_dispatch(std::move(handler));
  }
  void set_window_event_handler(std::function<void(const std::string&, WindowEventKind)> handler) override {
    window_event_handler_ = std::move(handler);
  }

  int run() override;
  void post(std::function<void()> task) override;
  void post_after(std::chrono::milliseconds delay, std::function<void()> task) override;
  void request_exit(int code) override;
  bool on_main_thread() const override { return std::this_thread::get_id() == main_thread_; }

  Expected<void> create_window(const WindowDefinition& definition) override;
  bool has_window(std::string_view label) const override { return windows_.find(label) != windows_.end(); }
  std::vector<std::string> window_labels() const override;
  Expected<void> show(std::string_view label) override;
  Expected<void> hide(std::string_view label) override;
  Expected<void> focus(std::string_view label) override;
  Expected<void> unminimize(std::string_view label) override;
  Expected<void> destroy(std::string_view label) override;
  Expected<double> scale_factor(std::string_view label) override;
  Expected<PhysicalSize> outer_size(std::string_view label) override;
  Expected<PhysicalPosition> outer_position(std::string_view label) override;
  Expected<void> set_size(std::string_view label, PhysicalSize size) override;
  Expected<void> set_position(std::string_view label, PhysicalPosition position) override;
  Expected<MonitorInfo> current_monitor(std::string_view label) override;
  Expected<void> set_always_on_top(std::string_view label, bool on) override;
  Expected<void> set_ignore_cursor_events(std::string_view label, bool ignore) override;
  Expected<void> start_dragging(std::string_view label) override;
  void when_page_loaded(std::string_view label, std::chrono::milliseconds limit, std::function<void()> then) override;
  Expected<void> restart_page(std::string_view label, std::string_view url) override;
  void ping_page(std::string_view label, std::function<void()> answered) override;

  void emit_to(std::string_view label, std::string_view event, std::string payload_json) override;
  void emit_all(std::string_view event, std::string payload_json) override;
  void emit_to_then(std::string_view label, std::string_view event, std::string payload_json,
                    std::function<void()> taken) override;
  void emit_to_checked(std::string_view label, std::string_view event, std::string payload_json,
                       std::function<void(bool listened)> listened) override;

  Expected<void> create_tray(const std::string& icon_name, const std::string& title, std::vector<TrayMenuItem> items,
                             std::function<void(const std::string& id)> on_item) override;
  Expected<void> set_tray_item_label(const std::string& id, const std::string& label) override;
  Expected<void> set_tray_item_checked(const std::string& id, bool checked) override;
  Expected<void> set_tray_title(const std::string& title) override;
  Expected<void> open_uri(const std::string& uri) override;

 private:
  struct Window {
    GtkShell* shell = nullptr;
    std::string label;
    std::string url;  // the page it was built with, loaded again after a crash
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    bool reload_when_crashed = true;
    CrashPauses crash_pauses;
    std::uint64_t reload_ticket = 0;  // a pending reload after a crash runs only while this is unchanged
    bool page_running = false;        // a web process has the page (asked to load, and not ended since)
    std::optional<Clock::time_point> loaded_at;  // when the page last finished loading
    std::set<std::string, std::less<>> listening;  // events the page listens to
    double min_width = 0, min_height = 0;          // logical
    bool ignore_cursor = false;
    // Sizes and positions asked for but not yet confirmed by the window manager (logical).
    std::optional<std::pair<int, int>> pending_size, pending_position;
    Clock::time_point pending_since;
    // The button press on the page that is still held, for start_dragging.
    bool has_press = false;
    guint press_button = 0;
    gint press_x = 0, press_y = 0;
    guint32 press_time = 0;
    // Set once the first page has finished loading; until then the callers waiting for it.
    bool page_loaded = false;
    std::vector<std::shared_ptr<std::function<void()>>> on_page_loaded;
  };

  // PageHost
  void listen(const std::string& label, const std::string& event) override;
  void unlisten(const std::string& label, const std::string& event) override;

  Expected<Window*> find(std::string_view label);
  // False when the page does not listen to the event (nothing is sent). `taken`, when given, runs
  // once the page has run the listeners (or could not).
  bool deliver(Window& window, std::string_view event, std::string_view payload_json,
               std::function<void()> taken = {});
  void apply_input_shape(Window& window);
  void clean_up();
  static void load_page(Window& window, std::string_view url);
  void tell(const std::string& label, WindowEventKind event);

  static void on_page_request(WebKitURISchemeRequest* request, gpointer self);
  static void on_ipc_request(WebKitURISchemeRequest* request, gpointer self);
  struct BodyRead;
  static void on_body_piece(GObject* stream, GAsyncResult* result, gpointer read);
  void route_ipc(WebKitURISchemeRequest* request, IpcHttpRequest call);
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer window);
  static void on_destroy(GtkWidget*, gpointer window);
  static gboolean on_configure(GtkWidget*, GdkEventConfigure* event, gpointer window);
  static gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer window);
  static gboolean on_button_release(GtkWidget*, GdkEventButton* event, gpointer window);
  static void on_realize(GtkWidget*, gpointer window);
  static gboolean on_draw_clear(GtkWidget*, cairo_t* cr, gpointer);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer window);
  static gboolean on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer window);
  static void on_view_close(WebKitWebView*, gpointer window);
  static void on_evaluated(GObject* view, GAsyncResult* result, gpointer boxed);
  void reload_after_crash(Window& window, WebKitWebProcessTerminationReason reason);
  static gboolean on_exit_signal(gpointer self);
  WebKitWebView* view_for_driver();

  GtkShellOptions options_;
  std::thread::id main_thread_;
  WebProfile profile_;
  IpcRouter router_;
  using SchemeHandler = std::function<SchemeResponse(const SchemeRequest&)>;
  std::shared_ptr<const SchemeHandler> scheme_handler_;  // called on worker threads
  std::function<void(const std::string&, WindowEventKind)> window_event_handler_;
  std::map<std::string, std::unique_ptr<Window>, std::less<>> windows_;
  std::unique_ptr<Tray> tray_;
  std::set<WebKitWebView*> views_given_to_driver_;
  std::vector<guint> exit_signal_sources_;
  std::atomic<bool> exit_requested_{false};
  std::atomic<int> exit_code_{0};
  bool running_ = false;
};

// ---- construction, loop ----

GtkShell::GtkShell(const GtkShellOptions& options)
    : options_(options), main_thread_(std::this_thread::get_id()), router_(*this, nullptr) {
  profile_ = make_web_profile(options.web_data_dir, options.web_cache_dir, options.console_to_stderr, &on_page_request,
                              &on_ipc_request, this);
  if (options.mock_capture_devices) webkit_settings_set_enable_mock_capture_devices(profile_.settings, TRUE);
  if (!options.window_icon.empty()) gtk_window_set_default_icon_from_file(options.window_icon.c_str(), nullptr);
  style_option_menus();
  if (options.automation) options.automation(profile_, [this] { return view_for_driver(); });
  // Ended by a signal, the program ends as Quit ends it: left to the default action, the web
  // processes would run on without us (a busy page for good). GLib runs the handler from the main
  // loop, not inside the signal. Once a signal has been taken, the next one of that kind ends the
  // program at once.
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) exit_signal_sources_.push_back(g_unix_signal_add(signal, &on_exit_signal, this));
}

gboolean GtkShell::on_exit_signal(gpointer self) {
  auto* shell = static_cast<GtkShell*>(self);
  shell->request_exit(0);
  // The source goes (and with it our handler of that signal) once this returns.
  std::erase(shell->exit_signal_sources_, g_source_get_id(g_main_current_source()));
  return G_SOURCE_REMOVE;
}

// A driver's session asks for one browsing context: it gets a window the application already has,
// the settings window first, each window at most once.
WebKitWebView* GtkShell::view_for_driver() {
  for (const char* label : {"settings", "avatar", "tracker"}) {
    auto it = windows_.find(std::string_view(label));
    if (it == windows_.end() || views_given_to_driver_.count(it->second->view)) continue;
    views_given_to_driver_.insert(it->second->view);
    return it->second->view;
  }
  return nullptr;
}

// The process ends right after run(), and the GTK objects with it. A shell that goes earlier (in
// tests) leaves its windows behind: none of their signals, nor a signal of the system, may reach it.
GtkShell::~GtkShell() {
  for (guint source : exit_signal_sources_) g_source_remove(source);
  for (auto& [_, w] : windows_) {
    g_signal_handlers_disconnect_by_data(w->view, w.get());
    g_signal_handlers_disconnect_by_data(w->window, w.get());
  }
}

int GtkShell::run() {
  if (!exit_requested_) {
    running_ = true;
    gtk_main();
    running_ = false;
  }
  clean_up();
  return exit_code_;
}

void GtkShell::clean_up() {
  if (tray_) tray_->remove();
  for (auto& [_, window] : windows_) gtk_widget_hide(window->window);
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
  end_web_processes(kWebProcessGrace);
}

void GtkShell::post(std::function<void()> task) {
  // Always queued, also from the main thread, so a task never runs inside its poster's stack.
  g_idle_add_full(G_PRIORITY_DEFAULT, run_posted_task, box_task(std::move(task)), free_posted_task);
}

void GtkShell::post_after(std::chrono::milliseconds delay, std::function<void()> task) {
  g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(std::max<std::chrono::milliseconds::rep>(0, delay.count())),
                     run_posted_task, box_task(std::move(task)), free_posted_task);
}

void GtkShell::request_exit(int code) {
  if (exit_requested_.exchange(true)) return;
  exit_code_ = code;
  post([this] {
    if (running_) gtk_main_quit();
  });
}

// ---- windows ----

Expected<GtkShell::Window*> GtkShell::find(std::string_view label) {
  auto it = windows_.find(label);
  if (it == windows_.end()) return fail("window not found: " + std::string(label));
  return it->second.get();
}

std::vector<std::string> GtkShell::window_labels() const {
  std::vector<std::string> labels;
  for (const auto& [label, _] : windows_) labels.push_back(label);
  return labels;
}

Expected<void> GtkShell::create_window(const WindowDefinition& definition) {
  if (definition.label.empty()) return fail("a window needs a label");
  if (has_window(definition.label)) return fail("a window with the label \"" + definition.label + "\" already exists");
  auto record = std::make_unique<Window>();
  Window* w = record.get();
  w->shell = this;
  w->label = definition.label;
  w->url = definition.url;
  w->reload_when_crashed = definition.reload_when_crashed;
  w->min_width = definition.min_width.value_or(0);
  w->min_height = definition.min_height.value_or(0);

  // The page first: its web process starts up while GTK builds the window (the first window also
  // loads the toolkit's theme). Signals only arrive from the main loop, after this function.
  w->view = make_web_view(profile_);
  if (definition.transparent) {
    GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(w->view, &clear);
  }
  g_signal_connect(w->view, "button-press-event", G_CALLBACK(on_button_press), w);
  g_signal_connect(w->view, "button-release-event", G_CALLBACK(on_button_release), w);
  g_signal_connect(w->view, "load-changed", G_CALLBACK(on_load_changed), w);
  g_signal_connect(w->view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), w);
  // A driver closes a window by closing its page (Delete Session closes them all).
  if (profile_.automation) g_signal_connect(w->view, "close", G_CALLBACK(on_view_close), w);
  load_page(*w, w->url);

  // A hidden window is a mapped, unmanaged window off every screen rather than an unmapped one:
  // WebKit throttles a view it does not count as visible and holds back every camera or microphone
  // request after the first until the view is shown, which a hidden tracker never would be.
  GtkWidget* window = gtk_window_new(definition.visible ? GTK_WINDOW_TOPLEVEL : GTK_WINDOW_POPUP);
  w->window = window;
  GtkWindow* gw = GTK_WINDOW(window);
  gtk_window_set_title(gw, definition.title.c_str());
  gtk_window_set_role(gw, definition.label.c_str());
  gtk_window_set_default_size(gw, static_cast<int>(std::lround(definition.width)), static_cast<int>(std::lround(definition.height)));
  if (definition.min_width || definition.min_height) {
    GdkGeometry geometry{};
    geometry.min_width = static_cast<int>(std::lround(w->min_width));
    geometry.min_height = static_cast<int>(std::lround(w->min_height));
    gtk_window_set_geometry_hints(gw, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  }
  gtk_window_set_resizable(gw, definition.resizable);
  gtk_window_set_decorated(gw, definition.decorations);
  gtk_window_set_keep_above(gw, definition.always_on_top);
  gtk_window_set_skip_taskbar_hint(gw, definition.skip_taskbar);
  gtk_window_set_skip_pager_hint(gw, definition.skip_taskbar);
  gtk_window_set_focus_on_map(gw, definition.focus);
  if (definition.center) gtk_window_set_position(gw, GTK_WIN_POS_CENTER);
  if (definition.fit_work_area) {
    keep_inside_work_area(gw, static_cast<int>(std::lround(w->min_width)), static_cast<int>(std::lround(w->min_height)));
  }
  if (definition.transparent) {
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window))) gtk_widget_set_visual(window, visual);
    gtk_widget_set_app_paintable(window, TRUE);
    g_signal_connect(window, "draw", G_CALLBACK(on_draw_clear), nullptr);
  }

  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(w->view));

  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), w);
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), w);
  g_signal_connect(window, "configure-event", G_CALLBACK(on_configure), w);
  g_signal_connect(window, "realize", G_CALLBACK(on_realize), w);

  windows_.emplace(definition.label, std::move(record));
  gtk_widget_show(GTK_WIDGET(w->view));
  gtk_widget_grab_focus(GTK_WIDGET(w->view));  // keys go to the page whenever the window has the focus
  if (!definition.visible) {
    gtk_window_move(gw, kOffScreen, kOffScreen);
    gtk_widget_show(window);
    return {};
  }
  gtk_widget_show(window);
  // A window built on request (not on a click) must still come forward past focus-stealing guards.
  if (definition.focus) (void)focus(definition.label);
  return {};
}

Expected<void> GtkShell::show(std::string_view label) {
  auto w = find(label);
  if (!w) return fail(w.error());
  gtk_widget_show((*w)->window);
  return {};
}

Expected<void> GtkShell::hide(std::string_view label) {
  auto w = find(label);
  if (!w) return fail(w.error());
  gtk_widget_hide((*w)->window);
  return {};
}

Expected<void> GtkShell::focus(std::string_view label) {
  auto w = find(label);
  if (!w) return fail(w.error());
  GtkWindow* gw = GTK_WINDOW((*w)->window);
  // A fresh server time stamp, so the window manager's focus-stealing guard lets the window forward.
  guint32 time = GDK_CURRENT_TIME;
  if (GdkWindow* gdk = gtk_widget_get_window((*w)->window); gdk && GDK_IS_X11_WINDOW(gdk)) time = gdk_x11_get_server_time(gdk);
  gtk_window_present_with_time(gw, time);
  return {};
}

Expected<void> GtkShell::unminimize(std::string_view label) {
  auto w = find(label);
  if (!w) return fail(w.error());
  gtk_window_deiconify(GTK_WINDOW((*w)->window));
  return {};
}

Expected<void> GtkShell::destroy(std::string_view label) {
  auto w = find(label);
  if (!w) return fail(w.error());
  gtk_widget_destroy((*w)->window);  // on_destroy removes the record and reports the event
  return {};
}

Expected<double> GtkShell::scale_factor(std::string_view label) {
  auto w = find(label);
  if (!w) return fail(w.error());
  return static_cast<double>(gtk_widget_get_scale_factor((*w)->window));
}

Expected<PhysicalSize> GtkShell::outer_size(std::string_view label) {
  auto w = find(label);
  if (!w) return fail(w.error());
  Window& win = **w;
  int scale = gtk_widget_get_scale_factor(win.window);
  int width = 0, height = 0;
  GdkWindow* gdk = gtk_widget_get_window(win.window);
  if (win.pending_size) {
    std::tie(width, height) = *win.pending_size;
  } else if (gdk && gtk_widget_get_mapped(win.window)) {
    GdkRectangle frame;
    gdk_window_get_frame_extents(gdk, &frame);
    width = frame.width;
    height = frame.height;
  } else {
    gtk_window_get_size(GTK_WINDOW(win.window), &width, &height);
  }
  return PhysicalSize{static_cast<std::uint32_t>(std::max(0, width * scale)), static_cast<std::uint32_t>(std::max(0, height * scale))};
}

Expected<PhysicalPosition> GtkShell::outer_position(std::string_view label) {
  auto w = find(label);
  if (!w) return fail(w.error());
  Window& win = **w;
  int scale = gtk_widget_get_scale_factor(win.window);
  int x = 0, y = 0;
  GdkWindow* gdk = gtk_widget_get_window(win.window);
  if (win.pending_position) {
    std::tie(x, y) = *win.pending_position;
  } else if (gdk && gtk_widget_get_mapped(win.window)) {
    GdkRectangle frame;
    gdk_window_get_frame_extents(gdk, &frame);
    x = frame.x;
    y = frame.y;
  } else {
    gtk_window_get_position(GTK_WINDOW(win.window), &x, &y);
  }
  return PhysicalPosition{x * scale, y * scale};
}

Expected<void> GtkShell::set_size(std::string_view label, PhysicalSize size) {
  auto w = find(label);
  if (!w) return fail(w.error());
  Window& win = **w;
  int scale = gtk_widget_get_scale_factor(win.window);
  int width = std::max({1, static_cast<int>(size.width) / scale, static_cast<int>(std::lround(win.min_width))});
  int height = std::max({1, static_cast<int>(size.height) / scale, static_cast<int>(std::lround(win.min_height))});
  gtk_window_resize(GTK_WINDOW(win.window), width, height);
  win.pending_size = std::pair{width, height};
  win.pending_since = Clock::now();
  return {};
}

Expected<void> GtkShell::set_position(std::string_view label, PhysicalPosition position) {
  auto w = find(label);
  if (!w) return fail(w.error());
  Window& win = **w;
  int scale = gtk_widget_get_scale_factor(win.window);
  int x = position.x / scale, y = position.y / scale;
  gtk_window_move(GTK_WINDOW(win.window), x, y);
  win.pending_position = std::pair{x, y};
  win.pending_since = Clock::now();
  return {};
}

Expected<MonitorInfo> GtkShell::current_monitor(std::string_view label) {
  auto w = find(label);
  if (!w) return fail(w.error());
  GdkDisplay* display = gtk_widget_get_display((*w)->window);
  GdkMonitor* monitor = nullptr;
  if (GdkWindow* gdk = gtk_widget_get_window((*w)->window)) monitor = gdk_display_get_monitor_at_window(display, gdk);
  if (!monitor) monitor = gdk_display_get_primary_monitor(display);
  if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return fail("no monitor");
  GdkRectangle geometry, work;
  gdk_monitor_get_geometry(monitor, &geometry);
  gdk_monitor_get_workarea(monitor, &work);
  int scale = gdk_monitor_get_scale_factor(monitor);
  auto u = [](int v) { return static_cast<std::uint32_t>(std::max(0, v)); };
  MonitorInfo info;
  info.position = {geometry.x * scale, geometry.y * scale};
  info.size = {u(geometry.width * scale), u(geometry.height * scale)};
  info.work_position = {work.x * scale, work.y * scale};
  info.work_size = {u(work.width * scale), u(work.height * scale)};
  info.scale_factor = scale;
  return info;
}

Expected<void> GtkShell::set_always_on_top(std::string_view label, bool on) {
  auto w = find(label);
  if (!w) return fail(w.error());
  gtk_window_set_keep_above(GTK_WINDOW((*w)->window), on);
  return {};
}

Expected<void> GtkShell::set_ignore_cursor_events(std::string_view label, bool ignore) {
  auto w = find(label);
  if (!w) return fail(w.error());
  (*w)->ignore_cursor = ignore;
  apply_input_shape(**w);  // again on realize when the window has no X window yet
  return {};
}

void GtkShell::apply_input_shape(Window& window) {
  GdkWindow* gdk = gtk_widget_get_window(window.window);
  if (!gdk) return;
  if (window.ignore_cursor) {
    // An empty input shape: pointer events fall through to whatever lies below.
    cairo_region_t* empty = cairo_region_create();
    gdk_window_input_shape_combine_region(gdk, empty, 0, 0);
    cairo_region_destroy(empty);
  } else {
    gdk_window_input_shape_combine_region(gdk, nullptr, 0, 0);
  }
}

Expected<void> GtkShell::start_dragging(std::string_view label) {
  auto w = find(label);
  if (!w) return fail(w.error());
  Window& win = **w;
  // The page asks after its own mouse-down, a moment later: a quick click has ended by then, and a
  // move started without a held button would follow the pointer until the next click.
  if (!win.has_press || !button_held(win.window, win.press_button)) {
    win.has_press = false;
    return fail("no mouse button is pressed on the window");
  }
  gtk_window_begin_move_drag(GTK_WINDOW(win.window), static_cast<gint>(win.press_button), win.press_x, win.press_y, win.press_time);
  win.has_press = false;
  return {};
}

void GtkShell::when_page_loaded(std::string_view label, std::chrono::milliseconds limit, std::function<void()> then) {
  auto once = std::make_shared<std::function<void()>>(std::move(then));
  auto w = find(label);
  if (w && (*w)->page_loaded) {
    post([once] { run_once(once); });
    return;
  }
  if (w) (*w)->on_page_loaded.push_back(once);
  auto boxed = std::make_unique<std::shared_ptr<std::function<void()>>>(once);
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(limit.count()),
      [](gpointer data) -> gboolean {
        run_once(*static_cast<std::shared_ptr<std::function<void()>>*>(data));
        return G_SOURCE_REMOVE;
      },
      boxed.release(), [](gpointer data) { delete static_cast<std::shared_ptr<std::function<void()>>*>(data); });
}

void GtkShell::load_page(Window& window, std::string_view url) {
  window.page_running = true;
  window.loaded_at.reset();
  webkit_web_view_load_uri(window.view, (std::string(kOrigin) + std::string(url)).c_str());
}

Expected<void> GtkShell::restart_page(std::string_view label, std::string_view url) {
  auto w = find(label);
  if (!w) return fail(w.error());
  Window& win = **w;
  ++win.reload_ticket;  // this load replaces one waiting out a pause
  // WebKit kills the process (SIGKILL), so a stopped one ends too. Reported as asked for, not as a
  // crash. A page whose process has already ended is only loaded.
  if (win.page_running) webkit_web_view_terminate_web_process(win.view);
  load_page(win, url);
  return {};
}

void GtkShell::ping_page(std::string_view label, std::function<void()> answered) {
  auto w = find(label);
  if (!w) return;
  // The script's value is of no interest: that the page's main thread ran it is the answer.
  static constexpr char kPing[] = "0";
  webkit_web_view_evaluate_javascript((*w)->view, kPing, sizeof kPing - 1, nullptr, nullptr, nullptr, &on_evaluated,
                                      box_task(std::move(answered)));
}

// WebKit answers every evaluation, with an error when the page has gone: the value is of no interest,
// only that it came.
void GtkShell::on_evaluated(GObject* view, GAsyncResult* result, gpointer boxed) {
  std::unique_ptr<std::function<void()>> task(static_cast<std::function<void()>*>(boxed));
  GError* error = nullptr;
  if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error)) g_object_unref(value);
  g_clear_error(&error);
  (*task)();
}

void GtkShell::tell(const std::string& label, WindowEventKind event) {
  if (window_event_handler_) window_event_handler_(label, event);
}

// ---- events ----

void GtkShell::listen(const std::string& label, const std::string& event) {
  if (auto w = find(label)) (*w)->listening.insert(event);
}

void GtkShell::unlisten(const std::string& label, const std::string& event) {
  if (auto w = find(label)) (*w)->listening.erase(event);
}

bool GtkShell::deliver(Window& window, std::string_view event, std::string_view payload_json,
                       std::function<void()> taken) {
  if (window.listening.find(event) == window.listening.end()) return false;  // the page has no listener for it
  std::string script = dispatch_script(event, payload_json);
  GAsyncReadyCallback done = nullptr;
  gpointer task = nullptr;
  if (taken) {
    done = &on_evaluated;
    task = box_task(std::move(taken));
  }
  webkit_web_view_evaluate_javascript(window.view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, done, task);
  return true;
}

void GtkShell::emit_to(std::string_view label, std::string_view event, std::string payload_json) {
  post([this, label = std::string(label), event = std::string(event), payload = std::move(payload_json)] {
    if (auto w = find(label)) deliver(**w, event, payload);
  });
}

void GtkShell::emit_to_then(std::string_view label, std::string_view event, std::string payload_json,
                            std::function<void()> taken) {
  post([this, label = std::string(label), event = std::string(event), payload = std::move(payload_json),
        taken = std::move(taken)]() mutable {
    auto w = find(label);
    if (!w || !deliver(**w, event, payload, taken)) taken();
  });
}

void GtkShell::emit_to_checked(std::string_view label, std::string_view event, std::string payload_json,
                               std::function<void(bool listened)> listened) {
  post([this, label = std::string(label), event = std::string(event), payload = std::move(payload_json),
        listened = std::move(listened)] {
    auto w = find(label);
    listened(w && deliver(**w, event, payload));
  });
}

void GtkShell::emit_all(std::string_view event, std::string payload_json) {
  post([this, event = std::string(event), payload = std::move(payload_json)] {
    for (auto& [_, window] : windows_) deliver(*window, event, payload);
  });
}

// ---- tray, opener ----

Expected<void> GtkShell::create_tray(const std::string& icon_name, const std::string& title, std::vector<TrayMenuItem> items,
                                     std::function<void(const std::string& id)> on_item) {
  tray_ = std::make_unique<Tray>(options_.icon_dir, icon_name, title, items, std::move(on_item));
  return {};
}

Expected<void> GtkShell::set_tray_item_label(const std::string& id, const std::string& label) {
  if (!tray_) return fail("there is no tray icon");
  return tray_->set_label(id, label);
}

Expected<void> GtkShell::set_tray_item_checked(const std::string& id, bool checked) {
  if (!tray_) return fail("there is no tray icon");
  return tray_->set_checked(id, checked);
}

Expected<void> GtkShell::set_tray_title(const std::string& title) {
  if (!tray_) return fail("there is no tray icon");
  return tray_->set_title(title);
}

Expected<void> GtkShell::open_uri(const std::string& uri) {
  GError* error = nullptr;
  // The X11 backend is this program's own need: the programs it opens choose theirs.
  GAppLaunchContext* context = g_app_launch_context_new();
  g_app_launch_context_unsetenv(context, "GDK_BACKEND");
  close_on_exec_everywhere();  // the program opened inherits nothing of ours
  const bool opened = g_app_info_launch_default_for_uri(uri.c_str(), context, &error);
  g_object_unref(context);
  if (opened) return {};
  std::string text = error ? error->message : "could not open " + uri;
  g_clear_error(&error);
  return fail(text);
}

// ---- signal handlers ----

void GtkShell::on_page_request(WebKitURISchemeRequest* request, gpointer self) {
  auto* shell = static_cast<GtkShell*>(self);
  std::string uri = webkit_uri_scheme_request_get_uri(request);
  constexpr std::string_view prefix = kOrigin;
  if (uri.compare(0, prefix.size(), prefix) != 0 || !shell->scheme_handler_) {
    finish_request(request, 404, {{"Content-Type", "text/plain"}}, "Not found");
    return;
  }
  // Answered from a worker thread: a large asset takes tens of milliseconds to decompress, which
  // would freeze every window if it ran here.
  auto response = std::make_shared<SchemeResponse>();
  run_in_background(
      [handler = shell->scheme_handler_, page = SchemeRequest{uri, uri.substr(prefix.size() - 1)}, response] {
        *response = (*handler)(page);
      },
      [request = WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)), response] {
        finish_request(request, response->status, response->headers, std::move(response->body));
        g_object_unref(request);
      });
}

struct GtkShell::BodyRead {
  GtkShell* shell;
  WebKitURISchemeRequest* request;  // a reference of our own
  GInputStream* stream;             // likewise
  IpcHttpRequest call;
  BodyCollector body;
  ~BodyRead() {
    g_object_unref(stream);
    g_object_unref(request);
  }
};

void GtkShell::on_ipc_request(WebKitURISchemeRequest* request, gpointer self) {
  auto* shell = static_cast<GtkShell*>(self);
  IpcHttpRequest call;
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  call.method = method ? method : "GET";
  call.uri = webkit_uri_scheme_request_get_uri(request);
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
    soup_message_headers_foreach(
        headers,
        [](const char* name, const char* value, gpointer out) {
          static_cast<Headers*>(out)->emplace_back(lower(name), value);
        },
        &call.headers);
  }
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  for (const auto& [label, window] : shell->windows_)
    if (window->view == view) call.window_label = label;

  GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
  if (!body) return shell->route_ipc(request, std::move(call));
  const std::string spool = is_json_body(call.headers) ? std::string() : shell->options_.spool_dir;
  auto* read = new BodyRead{shell, WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)), body, std::move(call),
                            BodyCollector(spool, kBodyInMemory)};
  g_input_stream_read_bytes_async(body, kBodyPiece, G_PRIORITY_DEFAULT, nullptr, &on_body_piece, read);
}

void GtkShell::on_body_piece(GObject* stream, GAsyncResult* result, gpointer data) {
  std::unique_ptr<BodyRead> read(static_cast<BodyRead*>(data));
  GError* error = nullptr;
  GBytes* piece = g_input_stream_read_bytes_finish(G_INPUT_STREAM(stream), result, &error);
  if (!piece) {
    // A body that cannot be read whole is not passed on in part.
    std::string text = std::string("the request could not be read: ") + (error ? error->message : "unknown error");
    if (error) g_error_free(error);
    IpcHttpReply reply = encode_reply(IpcReply::error(std::move(text)));
    finish_request(read->request, 400, reply.headers, std::move(reply.body));
    return;
  }
  gsize size = 0;
  const auto* bytes = static_cast<const char*>(g_bytes_get_data(piece, &size));
  Expected<void> kept = size > 0 ? read->body.append(std::string_view(bytes, size)) : Expected<void>();
  g_bytes_unref(piece);
  if (!kept) {
    IpcHttpReply reply = encode_reply(IpcReply::error(kept.error()));
    finish_request(read->request, 400, reply.headers, std::move(reply.body));
    return;
  }
  if (size > 0) {
    g_input_stream_read_bytes_async(G_INPUT_STREAM(stream), kBodyPiece, G_PRIORITY_DEFAULT, nullptr, &on_body_piece,
                                    read.release());
    return;
  }
  read->call.spooled = read->body.finish(read->call.body);
  read->shell->route_ipc(read->request, std::move(read->call));
}

void GtkShell::route_ipc(WebKitURISchemeRequest* request, IpcHttpRequest call) {
  // The reply may come from any thread, or never if a handler drops it: answer on the main thread,
  // exactly once.
  struct Pending {
    GtkShell* shell;
    WebKitURISchemeRequest* request;
    std::atomic<bool> answered{false};
    void answer(IpcHttpReply reply) {
      if (answered.exchange(true)) return;
      shell->post([request = request, reply = std::move(reply)]() mutable {
        finish_request(request, reply.status, reply.headers, std::move(reply.body));
        g_object_unref(request);
      });
    }
    ~Pending() {
      if (!answered) answer(encode_reply(IpcReply::error("the command gave no answer")));
    }
  };
  auto pending = std::make_shared<Pending>();
  pending->shell = this;
  pending->request = WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request));
  router_.handle(std::move(call), [pending](IpcHttpReply reply) { pending->answer(std::move(reply)); });
}

gboolean GtkShell::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* w = static_cast<Window*>(data);
  if (w->shell->window_event_handler_) w->shell->window_event_handler_(w->label, WindowEventKind::CloseRequested);
  return FALSE;  // let GTK destroy the window
}

void GtkShell::on_destroy(GtkWidget*, gpointer data) {
  auto* w = static_cast<Window*>(data);
  GtkShell* shell = w->shell;
  auto it = shell->windows_.find(w->label);
  if (it == shell->windows_.end() || it->second.get() != w) return;
  std::unique_ptr<Window> record = std::move(it->second);
  shell->windows_.erase(it);
  if (shell->window_event_handler_) shell->window_event_handler_(record->label, WindowEventKind::Destroyed);
}

gboolean GtkShell::on_configure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
  auto* w = static_cast<Window*>(data);
  bool stale = Clock::now() - w->pending_since > std::chrono::seconds(1);
  if (w->pending_size && (stale || *w->pending_size == std::pair{event->width, event->height})) w->pending_size.reset();
  if (w->pending_position && (stale || *w->pending_position == std::pair{event->x, event->y})) w->pending_position.reset();
  return FALSE;
}

gboolean GtkShell::on_button_release(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto* w = static_cast<Window*>(data);
  if (w->has_press && event->button == w->press_button) w->has_press = false;
  return FALSE;
}

gboolean GtkShell::on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto* w = static_cast<Window*>(data);
  if (event->type == GDK_BUTTON_PRESS) {
    w->has_press = true;
    w->press_button = event->button;
    w->press_x = static_cast<gint>(event->x_root);
    w->press_y = static_cast<gint>(event->y_root);
    w->press_time = event->time;
  }
  return FALSE;
}

void GtkShell::on_realize(GtkWidget*, gpointer data) {
  auto* w = static_cast<Window*>(data);
  if (w->ignore_cursor) w->shell->apply_input_shape(*w);
}

gboolean GtkShell::on_draw_clear(GtkWidget*, cairo_t* cr, gpointer) {
  cairo_set_source_rgba(cr, 0, 0, 0, 0);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  return FALSE;
}

void GtkShell::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* w = static_cast<Window*>(data);
  if (event == WEBKIT_LOAD_STARTED) w->shell->tell(w->label, WindowEventKind::PageStarted);
  // A new document starts with no listeners.
  if (event == WEBKIT_LOAD_COMMITTED) w->listening.clear();
  if (event == WEBKIT_LOAD_FINISHED) w->loaded_at = Clock::now();
  if (event != WEBKIT_LOAD_FINISHED || w->page_loaded) return;
  w->page_loaded = true;
  auto waiting = std::move(w->on_page_loaded);
  for (auto& then : waiting) run_once(then);
}

gboolean GtkShell::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto* w = static_cast<Window*>(data);
  GtkShell* shell = w->shell;
  const std::string label = w->label;
  w->listening.clear();  // the page's listeners ended with it
  w->page_running = false;
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) {
    shell->tell(label, WindowEventKind::PageEnded);
    return FALSE;
  }
  if (w->reload_when_crashed && !shell->exit_requested_) shell->reload_after_crash(*w, reason);
  shell->tell(label, WindowEventKind::PageCrashed);
  return FALSE;
}

// Ended without being asked, the window would keep its last frame for good: the page is loaded again
// after a pause, from the main loop rather than inside WebKit's signal.
void GtkShell::reload_after_crash(Window& window, WebKitWebProcessTerminationReason reason) {
  if (window.loaded_at && Clock::now() - *window.loaded_at >= CrashPauses::kStayedUp) window.crash_pauses.stayed_up();
  const auto pause = window.crash_pauses.crashed();
  const char* cause = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "memory limit" : "crashed";
  std::fprintf(stderr, "vask: the page of window %s ended (%s); it is loaded again in %lld s\n", window.label.c_str(), cause,
               static_cast<long long>(pause.count() / 1000));
  post_after(pause, [this, label = window.label, ticket = ++window.reload_ticket] {
    auto again = find(label);
    if (again && (*again)->reload_ticket == ticket && !(*again)->page_running && !exit_requested_) load_page(**again, (*again)->url);
  });
}

void GtkShell::on_view_close(WebKitWebView*, gpointer data) {
  auto* w = static_cast<Window*>(data);
  (void)w->shell->destroy(w->label);
}

std::unique_ptr<Shell> make_gtk_shell(const GtkShellOptions& options) { return std::make_unique<GtkShell>(options); }

}  // namespace vellora::shell
