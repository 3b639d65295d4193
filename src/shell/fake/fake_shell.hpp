#pragma once
// In-memory Shell for unit tests: records windows with their definitions, emitted events, tray items
// and opened URIs; sizes, positions, scale factors and monitors are settable; posted tasks run at once
// (default) or when the test says; any operation can be made to fail.
#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "shell/shell.hpp"

namespace vellora::shell {

class FakeShell : public Shell {
 public:
  struct Window {
    WindowDefinition definition;
    bool visible = true;
    bool focused = false;
    bool minimized = false;
    bool always_on_top = false;
    bool ignore_cursor_events = false;
    double scale_factor = 1.0;
    PhysicalSize size;
    PhysicalPosition position;
    MonitorInfo monitor;
    int focus_count = 0;
    int drag_count = 0;
  };
  struct EmittedEvent {
    std::optional<std::string> target;  // empty: emitted to every window
    std::string event;
    std::string payload_json;
  };
  struct TrayState {
    std::string icon_name;
    std::string title;
    std::vector<TrayMenuItem> items;
  };

  FakeShell();

  // ---- Shell ----
  void set_scheme_handler(std::function<SchemeResponse(const SchemeRequest&)> handler) override;
  void set_ipc_handler(std::function<void(IpcRequest, IpcResponder)> handler) override;
  void set_window_event_handler(std::function<void(const std::string&, WindowEventKind)> handler) override;

  int run() override;  // runs posted tasks until request_exit; returns the code
  void post(std::function<void()> task) override;
  void post_after(std::chrono::milliseconds delay, std::function<void()> task) override;  // kept until run_delayed()
  void request_exit(int code) override;
  bool on_main_thread() const override;

  Expected<void> create_window(const WindowDefinition& definition) override;
  bool has_window(std::string_view label) const override;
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
  Expected<void> restart_page(std::string_view label, std::string_view url) override;  // recorded
  void ping_page(std::string_view label, std::function<void()> answered) override;   // kept until answer_pings()

  void emit_to(std::string_view label, std::string_view event, std::string payload_json) override;
  void emit_all(std::string_view event, std::string payload_json) override;
  // Recorded as emit_to; the page takes it at once (`taken` is posted), or when the test says.
  void emit_to_then(std::string_view label, std::string_view event, std::string payload_json,
                    std::function<void()> taken) override;
  // Recorded as emit_to; the fake's pages listen to every event (`listened` is posted with true).
  void emit_to_checked(std::string_view label, std::string_view event, std::string payload_json,
                       std::function<void(bool listened)> listened) override;

  Expected<void> create_tray(const std::string& icon_name, const std::string& title,
                             std::vector<TrayMenuItem> items,
                             std::function<void(const std::string& id)> on_item) override;
  Expected<void> set_tray_item_label(const std::string& id, const std::string& label) override;
  Expected<void> set_tray_item_checked(const std::string& id, bool checked) override;
  Expected<void> set_tray_title(const std::string& title) override;

  Expected<void> open_uri(const std::string& uri) override;

  // ---- Test controls ----
  // Posted tasks: run at once on the posting thread (default), or queue until run_posted()/run().
  void set_run_posted_immediately(bool immediately);
  std::size_t run_posted();  // runs queued tasks (and those they post); returns how many ran
  std::size_t pending_posted() const;
  // Pages take what emit_to_then sends at once (default), or only when take_emitted() says so.
  void set_pages_take_at_once(bool at_once);
  std::size_t take_emitted();  // posts the waiting `taken` callbacks; returns how many
  // Delayed tasks (post_after): their delays, in call order, and running them all, whatever the delay.
  std::vector<std::chrono::milliseconds> delayed() const;
  std::size_t run_delayed();
  // Which thread counts as the main thread (default: the constructing thread).
  void set_main_thread(std::thread::id id);

  // Failure injection by operation name ("create_window", "show", "set_size", "open_uri",
  // "create_tray", ...). times < 0: fail until cleared.
  void inject_failure(const std::string& operation, std::string error = "injected failure", int times = 1);
  void clear_failures();

  // Window state (nullptr when there is no such window). Change it to stage a scenario.
  Window* window(std::string_view label);
  const Window* window(std::string_view label) const;
  // Defaults for windows created later.
  void set_default_scale_factor(double factor);
  void set_default_monitor(const MonitorInfo& monitor);
  std::vector<WindowDefinition> created_definitions() const;  // every create_window call that succeeded

  // Page loads: at once (default), or only when the test finishes a load or lets the limits pass.
  struct PageWait {
    std::string label;
    std::chrono::milliseconds limit;
    std::function<void()> then;
  };
  void set_pages_load_immediately(bool immediately);
  void finish_page_load(std::string_view label);  // runs the callers waiting for that page
  void pass_page_load_limits();                   // runs every caller still waiting
  std::vector<PageWait> page_waits() const;       // callers still waiting, in call order
  struct PageRestart {
    std::string label;
    std::string url;
  };
  std::vector<PageRestart> restarts() const;  // every restart_page call that succeeded
  // Pings (ping_page) not answered yet, and answering them as a page whose main thread runs would.
  std::size_t pending_pings(std::string_view label) const;
  std::size_t answer_pings(std::string_view label);  // how many were answered

  // Window events as the user would cause them.
  void user_close(std::string_view label);  // close request, then destruction
  void send_window_event(const std::string& label, WindowEventKind kind);

  // Pages: ask the scheme handler / send a command and wait for its single reply.
  SchemeResponse request_page(const std::string& path);
  std::future<IpcReply> invoke_async(IpcRequest request);
  IpcReply invoke(IpcRequest request);  // runs queued posted tasks while waiting
  IpcReply invoke(const std::string& label, const std::string& command, std::string json_body = "{}");

  // Records.
  std::vector<EmittedEvent> emitted() const;
  std::vector<EmittedEvent> emitted(std::string_view event) const;  // by event name
  void clear_emitted();
  std::optional<TrayState> tray() const;
  void click_tray_item(const std::string& id);  // toggles a check item first, like a real menu
  std::vector<std::string> opened_uris() const;
  std::optional<int> exit_code() const;  // set by request_exit

 private:
  Expected<void> check(const char* operation) const;
  Expected<Window*> find(std::string_view label, const char* operation);

  mutable std::mutex mutex_;  // guards the queues and records below; never held while running tasks
  std::condition_variable posted_cv_;
  std::deque<std::function<void()>> posted_;
  bool pages_take_at_once_ = true;
  std::vector<std::function<void()>> untaken_;  // emit_to_then callbacks the pages have not run yet
  std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> delayed_;
  bool run_immediately_ = true;
  std::thread::id main_thread_;
  std::vector<EmittedEvent> emitted_;
  std::optional<int> exit_code_;

  // Main-thread state (not locked, like the real shell's window registry).
  mutable std::map<std::string, int, std::less<>> failures_;
  mutable std::map<std::string, std::string, std::less<>> failure_texts_;
  std::map<std::string, Window, std::less<>> windows_;
  std::vector<WindowDefinition> created_;
  double default_scale_ = 1.0;
  MonitorInfo default_monitor_{{0, 0}, {1920, 1080}, {0, 0}, {1920, 1040}, 1.0};
  std::optional<TrayState> tray_;
  std::function<void(const std::string&)> tray_handler_;
  std::vector<std::string> opened_;
  bool pages_load_immediately_ = true;
  std::set<std::string, std::less<>> loaded_pages_;
  std::vector<PageWait> page_waits_;
  std::vector<PageRestart> restarts_;
  std::vector<std::pair<std::string, std::function<void()>>> pings_;
  std::function<SchemeResponse(const SchemeRequest&)> scheme_handler_;
  std::function<void(IpcRequest, IpcResponder)> ipc_handler_;
  std::function<void(const std::string&, WindowEventKind)> window_event_handler_;
};

}  // namespace vellora::shell
