#pragma once
// The desktop shell: windows by label, the main loop, the pages' origin, the command channel, events,
// the tray, the opener. One GTK 3 + WebKitGTK implementation (gtk/) and an in-memory fake (fake/)
// for unit tests.
//
// Threading: window operations run on the main thread only. Any thread may call post(), emit_to(),
// emit_all() and request_exit(); they never block. Code on a worker that needs a window answer posts
// a task and waits for it with no lock held (see run_on_main in main_thread.hpp).
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/expected.hpp"

namespace vellora::shell {

using Headers = std::vector<std::pair<std::string, std::string>>;

class SpooledBody;  // shell/request_body.hpp

struct PhysicalSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};
struct PhysicalPosition {
  std::int32_t x = 0;
  std::int32_t y = 0;
};
struct MonitorInfo {
  PhysicalPosition position;  // top-left of the monitor
  PhysicalSize size;
  PhysicalPosition work_position;  // the monitor's work area (without panels)
  PhysicalSize work_size;
  double scale_factor = 1.0;
};

// What a window is built from. Sizes are logical pixels.
struct WindowDefinition {
  std::string label;
  std::string url = "index.html";  // page on our origin, relative to vellora://localhost/
  std::string title = "Vellora";
  double width = 800;
  double height = 600;
  std::optional<double> min_width;
  std::optional<double> min_height;
  bool resizable = true;
  bool decorations = true;
  bool transparent = false;
  bool shadow = true;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool visible = true;
  bool focus = true;
  bool center = false;
  // The frame, title bar included, is kept inside the work area of its monitor when first shown: a
  // larger window shrinks to fit (not below its minimum) and is centred.
  bool fit_work_area = false;
  std::string additional_browser_args;  // kept for the record; the shared web-view profile applies
  // After its web process ended by itself, the page is loaded again by the shell (with growing
  // pauses). False: the window's owner does it, with restart_page.
  bool reload_when_crashed = true;
};

// PageStarted: the window's page has begun to load (its first load, or a load after its web process
// ended). PageEnded: restart_page ended the page's web process. PageCrashed: the web process ended
// without being asked (it crashed, was killed, or ran out of memory). Until the page starts again,
// nothing runs in the window.
enum class WindowEventKind { CloseRequested, Destroyed, PageStarted, PageEnded, PageCrashed };

// One request on the pages' origin vellora://localhost/.
struct SchemeRequest {
  std::string uri;   // full URI as the web view asked for it
  std::string path;  // the URI's path with its query and fragment, as sent ("/settings?x#y")
};
struct SchemeResponse {
  int status = 200;
  Headers headers;  // Content-Type among them
  std::string body;
};

// One page command: fetch POST ipc://localhost/<command>.
struct IpcRequest {
  std::string window_label;  // label of the window whose page sent it
  std::string origin;        // the page's origin, e.g. "vellora://localhost"
  std::string command;       // percent-decoded command name
  Headers headers;           // request headers, names lower-case
  std::string body;          // JSON arguments or raw bytes
  bool raw = false;          // body is raw bytes (not application/json)
  // A large raw body arrives spooled to a file instead (and `body` is empty).
  std::shared_ptr<const SpooledBody> spooled;

  std::optional<std::string_view> header(std::string_view name) const {
    for (const auto& [key, value] : headers)
      if (key == name) return value;
    return std::nullopt;
  }
};

// The single reply to an IpcRequest.
struct IpcReply {
  enum class Kind { Json, Bytes, Error };
  Kind kind = Kind::Json;
  std::string data;  // compact JSON, raw bytes, or the error text
  static IpcReply json(std::string compact) { return {Kind::Json, std::move(compact)}; }
  static IpcReply bytes(std::string raw) { return {Kind::Bytes, std::move(raw)}; }
  static IpcReply error(std::string text) { return {Kind::Error, std::move(text)}; }
};
// Call exactly once, from any thread.
using IpcResponder = std::function<void(IpcReply)>;

struct TrayMenuItem {
  std::string id;
  std::string label;
  bool checkable = false;
  bool checked = false;
  bool separator_before = false;
};

class Shell {
 public:
  virtual ~Shell() = default;

  // Handlers; set before run().
  virtual void set_scheme_handler(std::function<SchemeResponse(const SchemeRequest&)> handler) = 0;
  virtual void set_ipc_handler(std::function<void(IpcRequest, IpcResponder)> handler) = 0;
  virtual void set_window_event_handler(std::function<void(const std::string& label, WindowEventKind)> handler) = 0;

  // Main loop.
  virtual int run() = 0;                      // returns the exit code
  virtual void post(std::function<void()> task) = 0;  // any thread; runs on the main thread
  virtual void request_exit(int code) = 0;    // any thread
  // Runs `task` on the main thread once `delay` has passed (any thread).
  virtual void post_after(std::chrono::milliseconds delay, std::function<void()> task) = 0;
  virtual bool on_main_thread() const = 0;

  // Windows (main thread).
  virtual Expected<void> create_window(const WindowDefinition& definition) = 0;
  virtual bool has_window(std::string_view label) const = 0;
  virtual std::vector<std::string> window_labels() const = 0;
  virtual Expected<void> show(std::string_view label) = 0;
  virtual Expected<void> hide(std::string_view label) = 0;
  virtual Expected<void> focus(std::string_view label) = 0;
  virtual Expected<void> unminimize(std::string_view label) = 0;
  virtual Expected<void> destroy(std::string_view label) = 0;  // no close request
  virtual Expected<double> scale_factor(std::string_view label) = 0;
  virtual Expected<PhysicalSize> outer_size(std::string_view label) = 0;
  virtual Expected<PhysicalPosition> outer_position(std::string_view label) = 0;
  virtual Expected<void> set_size(std::string_view label, PhysicalSize size) = 0;
  virtual Expected<void> set_position(std::string_view label, PhysicalPosition position) = 0;
  virtual Expected<MonitorInfo> current_monitor(std::string_view label) = 0;
  virtual Expected<void> set_always_on_top(std::string_view label, bool on) = 0;
  virtual Expected<void> set_ignore_cursor_events(std::string_view label, bool ignore) = 0;
  virtual Expected<void> start_dragging(std::string_view label) = 0;
  // Runs `then` once on the main thread, as soon as the window's page has finished loading, or
  // when `limit` has passed if it has not by then (also when there is no such window).
  virtual void when_page_loaded(std::string_view label, std::chrono::milliseconds limit, std::function<void()> then) = 0;
  // Ends the window's web process, whatever its page is doing (a stopped process too), and loads
  // `url` (a page on our origin, like WindowDefinition::url) in a new one; a reload the shell was
  // waiting to make is dropped. A page whose web process ends by itself is loaded again without
  // being asked, after a pause that grows with crashes in a row (CrashPauses), unless its window
  // was built with reload_when_crashed false.
  virtual Expected<void> restart_page(std::string_view label, std::string_view url) = 0;
  // Asks whether the window's page still runs its main thread: `answered` runs once, on the main
  // thread, when the page has run a trivial script, or when WebKit says there is no document to run
  // it in (an answer from a live web process too). A page that never returns to its event loop, or
  // whose process is stopped, never answers. Nothing runs for a window that does not exist.
  virtual void ping_page(std::string_view label, std::function<void()> answered) = 0;

  // Events to pages (any thread, never blocking). payload_json is compact JSON, passed through as is.
  virtual void emit_to(std::string_view label, std::string_view event, std::string payload_json) = 0;
  virtual void emit_all(std::string_view event, std::string payload_json) = 0;
  // emit_to, then `taken` runs on the main thread once the page has run its listeners with it, or
  // could not (no such window, no listener, the page gone). A sender that outpaces the page sends
  // its next payload from there, so nothing piles up in the main loop or in the page.
  virtual void emit_to_then(std::string_view label, std::string_view event, std::string payload_json,
                            std::function<void()> taken) = 0;
  // emit_to, then `listened` runs on the main thread with whether the page had a listener for the event
  // when it was sent (the listener itself runs later). A page that has just started again may not
  // have registered its listeners yet.
  virtual void emit_to_checked(std::string_view label, std::string_view event, std::string payload_json,
                               std::function<void(bool listened)> listened) = 0;

  // Tray (main thread). A missing tray host is not an error.
  virtual Expected<void> create_tray(const std::string& icon_name, const std::string& title,
                                     std::vector<TrayMenuItem> items,
                                     std::function<void(const std::string& id)> on_item) = 0;
  virtual Expected<void> set_tray_item_label(const std::string& id, const std::string& label) = 0;
  virtual Expected<void> set_tray_item_checked(const std::string& id, bool checked) = 0;
  // The icon's title, which some tray hosts show on hover (AppIndicator has no tooltip of its own).
  virtual Expected<void> set_tray_title(const std::string& title) = 0;

  // Opener: the system's default program for a URI; never a shell command line.
  virtual Expected<void> open_uri(const std::string& uri) = 0;
};

}  // namespace vellora::shell
