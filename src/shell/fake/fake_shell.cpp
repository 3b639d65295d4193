/*
 * Stands in for the real shell in tests, keeping windows, the tray, emitted events and opened URIs
 * in memory. The queues and records sit behind mutex_, which is always dropped before a task or
 * callback runs, so callbacks may post again; window, tray, page and ping state is touched without
 * it. Operations that can fail consult check() first, so an injected failure takes priority over a
 * missing window. The fake starts no threads or timers: every held callback runs from a call made
 * by the test, run() or invoke().
 */
#include "shell/fake/fake_shell.hpp"

#include <algorithm>
#include <chrono>

namespace vellora::shell {

FakeShell::FakeShell() : main_thread_(std::this_thread::get_id()) {}

void FakeShell::set_scheme_handler(std::function<SchemeResponse(const SchemeRequest&)> handler) {
  scheme_handler_ = std::move(handler);
}
void FakeShell::set_ipc_handler(std::function<void(IpcRequest, IpcResponder)> handler) {
  ipc_handler_ = std::move(handler);
}
void FakeShell::set_window_event_handler(std::function<void(const std::string&, WindowEventKind)> handler) {
  window_event_handler_ = std::move(handler);
}

// The wait wakes for an exit request or a queued task, but the code is returned only once posted_
// is empty, so tasks queued before or during the exit still run; each runs unlocked so it can post
// or request exit without deadlocking. With posts running at once nothing is queued, and this only
// blocks until request_exit.
int FakeShell::run() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      posted_cv_.wait(lock, [&] { return exit_code_.has_value() || !posted_.empty(); });
      if (posted_.empty()) return *exit_code_;
      task = std::move(posted_.front());
      posted_.pop_front();
    }
    task();
  }
}

// In immediate mode the task runs on the caller's thread after the lock is dropped, so a task that
// posts again runs the follow-up nested inside itself; otherwise it is queued and run() is woken.
void FakeShell::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    if (!run_immediately_) {
      posted_.push_back(std::move(task));
      posted_cv_.notify_all();
      return;
    }
  }
  task();
}

// Only recorded: the delay is never waited out, and the task runs only in run_delayed().
void FakeShell::post_after(std::chrono::milliseconds delay, std::function<void()> task) {
  std::lock_guard lock(mutex_);
  delayed_.emplace_back(delay, std::move(task));
}

std::vector<std::chrono::milliseconds> FakeShell::delayed() const {
  std::lock_guard lock(mutex_);
  std::vector<std::chrono::milliseconds> delays;
  for (const auto& [delay, _] : delayed_) delays.push_back(delay);
  return delays;
}

// Swapping the list out under the lock means a task that calls post_after again is kept for the
// next call instead of running now.
std::size_t FakeShell::run_delayed() {
  std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> due;
  {
    std::lock_guard lock(mutex_);
    due.swap(delayed_);
  }
  for (auto& [_, task] : due) task();
  return due.size();
}

// The first code wins; later calls only wake run() again.
void FakeShell::request_exit(int code) {
  std::lock_guard lock(mutex_);
  if (!exit_code_) exit_code_ = code;
  posted_cv_.notify_all();
}

// While posts run at once, any thread counts as the main thread, since a posted task runs on
// whichever thread posted it.
bool FakeShell::on_main_thread() const {
  std::lock_guard lock(mutex_);
  return run_immediately_ || std::this_thread::get_id() == main_thread_;
}

void FakeShell::set_run_posted_immediately(bool immediately) {
  std::lock_guard lock(mutex_);
  run_immediately_ = immediately;
}

// One task is popped and run at a time, so tasks queued by a running task run in this same call:
// three queued tasks, the first posting one more, return 4.
std::size_t FakeShell::run_posted() {
  std::size_t count = 0;
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard lock(mutex_);
      if (posted_.empty()) return count;
      task = std::move(posted_.front());
      posted_.pop_front();
    }
    task();
    ++count;
  }
}

std::size_t FakeShell::pending_posted() const {
  std::lock_guard lock(mutex_);
  return posted_.size();
}

void FakeShell::set_main_thread(std::thread::id id) {
  std::lock_guard lock(mutex_);
  main_thread_ = id;
}

// Overwrites any earlier injection for that name. With times 2 the next two calls fail and the
// third succeeds; 0 injects nothing; a negative count is never decremented.
void FakeShell::inject_failure(const std::string& operation, std::string error, int times) {
  std::lock_guard lock(mutex_);
  failures_[operation] = times;
  failure_texts_[operation] = std::move(error);
}

void FakeShell::clear_failures() {
  std::lock_guard lock(mutex_);
  failures_.clear();
  failure_texts_.clear();
}

// Succeeds when the operation has no injection or its count has run down to zero; the mutable maps
// let const callers use up a count.
Expected<void> FakeShell::check(const char* operation) const {
  std::lock_guard lock(mutex_);
  auto it = failures_.find(std::string_view(operation));
  if (it == failures_.end() || it->second == 0) return {};
  if (it->second > 0) --it->second;
  return fail(failure_texts_[operation]);
}

// The injection is tested before the lookup, so an operation can be made to fail whether or not
// the label exists; the pointer stays valid until that window is erased.
Expected<FakeShell::Window*> FakeShell::find(std::string_view label, const char* operation) {
  if (auto ok = check(operation); !ok) return fail(ok.error());
  auto it = windows_.find(label);
  if (it == windows_.end()) return fail("no window labelled \"" + std::string(label) + "\"");
  return &it->second;
}

// The window is focused only if visible and asked for focus, and its physical size is the logical
// size times the default scale, truncated; only successful calls reach created_.
Expected<void> FakeShell::create_window(const WindowDefinition& definition) {
  if (auto ok = check("create_window"); !ok) return ok;
  if (windows_.count(definition.label)) return fail("a window labelled \"" + definition.label + "\" already exists");
  Window window;
  window.definition = definition;
  window.visible = definition.visible;
  window.focused = definition.visible && definition.focus;
  window.always_on_top = definition.always_on_top;
  window.scale_factor = default_scale_;
  window.monitor = default_monitor_;
  window.size = {static_cast<std::uint32_t>(definition.width * default_scale_),
                 static_cast<std::uint32_t>(definition.height * default_scale_)};
  // Signed arithmetic gives a window larger than the monitor a negative offset instead of
  // wrapping. Default 1920x1080 monitor at 0,0, an 800x600 window at scale 1.5: size 1200x900,
  // position (360, 90).
  if (definition.center) {
    window.position = {
        default_monitor_.position.x + (static_cast<std::int32_t>(default_monitor_.size.width) -
                                       static_cast<std::int32_t>(window.size.width)) / 2,
        default_monitor_.position.y + (static_cast<std::int32_t>(default_monitor_.size.height) -
                                       static_cast<std::int32_t>(window.size.height)) / 2};
  }
  windows_.emplace(definition.label, window);
  created_.push_back(definition);
  return {};
}

bool FakeShell::has_window(std::string_view label) const { return windows_.find(label) != windows_.end(); }

// Labels come out sorted, in the map's order, not in creation order.
std::vector<std::string> FakeShell::window_labels() const {
  std::vector<std::string> labels;
  for (const auto& [label, _] : windows_) labels.push_back(label);
  return labels;
}

Expected<void> FakeShell::show(std::string_view label) {
  auto w = find(label, "show");
  if (!w) return fail(w.error());
  (*w)->visible = true;
  return {};
}
Expected<void> FakeShell::hide(std::string_view label) {
  auto w = find(label, "hide");
  if (!w) return fail(w.error());
  (*w)->visible = false;
  (*w)->focused = false;
  return {};
}
// Clearing every window first leaves at most one focused; focus_count counts calls, not changes.
Expected<void> FakeShell::focus(std::string_view label) {
  auto w = find(label, "focus");
  if (!w) return fail(w.error());
  for (auto& [_, other] : windows_) other.focused = false;
  (*w)->focused = true;
  ++(*w)->focus_count;
  return {};
}
Expected<void> FakeShell::unminimize(std::string_view label) {
  auto w = find(label, "unminimize");
  if (!w) return fail(w.error());
  (*w)->minimized = false;
  return {};
}
// The label is copied before the erase because it may view the very key being erased. Unlike
// user_close, no close request is sent, only Destroyed.
Expected<void> FakeShell::destroy(std::string_view label) {
  auto w = find(label, "destroy");
  if (!w) return fail(w.error());
  std::string name(label);
  windows_.erase(windows_.find(label));
  if (window_event_handler_) window_event_handler_(name, WindowEventKind::Destroyed);
  return {};
}
Expected<double> FakeShell::scale_factor(std::string_view label) {
  auto w = find(label, "scale_factor");
  if (!w) return fail(w.error());
  return (*w)->scale_factor;
}
Expected<PhysicalSize> FakeShell::outer_size(std::string_view label) {
  auto w = find(label, "outer_size");
  if (!w) return fail(w.error());
  return (*w)->size;
}
Expected<PhysicalPosition> FakeShell::outer_position(std::string_view label) {
  auto w = find(label, "outer_position");
  if (!w) return fail(w.error());
  return (*w)->position;
}
Expected<void> FakeShell::set_size(std::string_view label, PhysicalSize size) {
  auto w = find(label, "set_size");
  if (!w) return fail(w.error());
  (*w)->size = size;
  return {};
}
Expected<void> FakeShell::set_position(std::string_view label, PhysicalPosition position) {
  auto w = find(label, "set_position");
  if (!w) return fail(w.error());
  (*w)->position = position;
  return {};
}
Expected<MonitorInfo> FakeShell::current_monitor(std::string_view label) {
  auto w = find(label, "current_monitor");
  if (!w) return fail(w.error());
  return (*w)->monitor;
}
Expected<void> FakeShell::set_always_on_top(std::string_view label, bool on) {
  auto w = find(label, "set_always_on_top");
  if (!w) return fail(w.error());
  (*w)->always_on_top = on;
  return {};
}
Expected<void> FakeShell::set_ignore_cursor_events(std::string_view label, bool ignore) {
  auto w = find(label, "set_ignore_cursor_events");
  if (!w) return fail(w.error());
  (*w)->ignore_cursor_events = ignore;
  return {};
}
Expected<void> FakeShell::start_dragging(std::string_view label) {
  auto w = find(label, "start_dragging");
  if (!w) return fail(w.error());
  ++(*w)->drag_count;
  return {};
}

// Runs then at once on the caller's thread when loads are immediate or the page already finished;
// otherwise the wait is kept with its limit, which the fake never times.
void FakeShell::when_page_loaded(std::string_view label, std::chrono::milliseconds limit, std::function<void()> then) {
  if (pages_load_immediately_ || loaded_pages_.contains(label)) return then();
  page_waits_.push_back({std::string(label), limit, std::move(then)});
}

void FakeShell::set_pages_load_immediately(bool immediately) { pages_load_immediately_ = immediately; }

// From here on the page counts as loaded, so later waits on it run at once. page_waits_ is
// replaced before any callback runs, so waits a callback adds are kept, neither run nor lost.
void FakeShell::finish_page_load(std::string_view label) {
  loaded_pages_.emplace(label);
  std::vector<PageWait> ready, still;
  for (auto& wait : page_waits_) (wait.label == label ? ready : still).push_back(std::move(wait));
  page_waits_ = std::move(still);
  for (auto& wait : ready) wait.then();
}

// Runs every waiter as if its limit had passed, without marking any page loaded; clearing the
// moved-from list leaves it empty, so waits the callbacks add stay for a later call.
void FakeShell::pass_page_load_limits() {
  auto waiting = std::move(page_waits_);
  page_waits_.clear();
  for (auto& wait : waiting) wait.then();
}

std::vector<FakeShell::PageWait> FakeShell::page_waits() const { return page_waits_; }

// Recorded only when the window exists and no failure is injected; nothing is reloaded.
Expected<void> FakeShell::restart_page(std::string_view label, std::string_view url) {
  auto w = find(label, "restart_page");
  if (!w) return fail(w.error());
  restarts_.push_back({std::string(label), std::string(url)});
  return {};
}

std::vector<FakeShell::PageRestart> FakeShell::restarts() const { return restarts_; }

// A ping to a label with no window is dropped, and its callback never runs.
void FakeShell::ping_page(std::string_view label, std::function<void()> answered) {
  if (windows_.find(label) != windows_.end()) pings_.emplace_back(std::string(label), std::move(answered));
}

std::size_t FakeShell::pending_pings(std::string_view label) const {
  return static_cast<std::size_t>(std::count_if(pings_.begin(), pings_.end(), [&](const auto& ping) { return ping.first == label; }));
}

// Callbacks are moved out and erased before any runs, so one that pings again leaves a new pending
// ping instead of being answered in this call.
std::size_t FakeShell::answer_pings(std::string_view label) {
  std::vector<std::function<void()>> due;
  std::erase_if(pings_, [&](auto& ping) {
    if (ping.first != label) return false;
    due.push_back(std::move(ping.second));
    return true;
  });
  for (auto& answered : due) answered();
  return due.size();
}

void FakeShell::emit_to(std::string_view label, std::string_view event, std::string payload_json) {
  std::lock_guard lock(mutex_);
  emitted_.push_back({std::string(label), std::string(event), std::move(payload_json)});
}
// The lock is released before post, which takes mutex_ itself and, in immediate mode, runs taken
// at once.
void FakeShell::emit_to_then(std::string_view label, std::string_view event, std::string payload_json,
                             std::function<void()> taken) {
  emit_to(label, event, std::move(payload_json));
  {
    std::lock_guard lock(mutex_);
    if (!pages_take_at_once_) {
      untaken_.push_back(std::move(taken));
      return;
    }
  }
  post(std::move(taken));
}

// Always answers true through post, so the answer comes at once or with the queued tasks, by
// post's mode.
void FakeShell::emit_to_checked(std::string_view label, std::string_view event, std::string payload_json,
                                std::function<void(bool listened)> listened) {
  emit_to(label, event, std::move(payload_json));
  post([listened = std::move(listened)] { listened(true); });
}

void FakeShell::set_pages_take_at_once(bool at_once) {
  std::lock_guard lock(mutex_);
  pages_take_at_once_ = at_once;
}

// Each held callback goes through post, so with posts queued it runs only at the next run_posted()
// or run(); callbacks held after the swap wait for the next call.
std::size_t FakeShell::take_emitted() {
  std::vector<std::function<void()>> taken;
  {
    std::lock_guard lock(mutex_);
    taken.swap(untaken_);
  }
  for (auto& callback : taken) post(std::move(callback));
  return taken.size();
}
void FakeShell::emit_all(std::string_view event, std::string payload_json) {
  std::lock_guard lock(mutex_);
  emitted_.push_back({std::nullopt, std::string(event), std::move(payload_json)});
}

// Replaces any earlier tray and its click handler.
Expected<void> FakeShell::create_tray(const std::string& icon_name, const std::string& title,
                                      std::vector<TrayMenuItem> items,
                                      std::function<void(const std::string&)> on_item) {
  if (auto ok = check("create_tray"); !ok) return ok;
  tray_ = TrayState{icon_name, title, std::move(items)};
  tray_handler_ = std::move(on_item);
  return {};
}

// Changes only the first item with that id; no tray and no matching item fail with different
// texts.
Expected<void> FakeShell::set_tray_item_label(const std::string& id, const std::string& label) {
  if (auto ok = check("set_tray_item_label"); !ok) return ok;
  if (!tray_) return fail("no tray");
  for (auto& item : tray_->items)
    if (item.id == id) {
      item.label = label;
      return {};
    }
  return fail("no tray item \"" + id + "\"");
}

Expected<void> FakeShell::set_tray_title(const std::string& title) {
  if (auto ok = check("set_tray_title"); !ok) return ok;
  if (!tray_) return fail("no tray");
  tray_->title = title;
  return {};
}

Expected<void> FakeShell::set_tray_item_checked(const std::string& id, bool checked) {
  if (auto ok = check("set_tray_item_checked"); !ok) return ok;
  if (!tray_) return fail("no tray");
  for (auto& item : tray_->items)
    if (item.id == id) {
      item.checked = checked;
      return {};
    }
  return fail("no tray item \"" + id + "\"");
}

Expected<void> FakeShell::open_uri(const std::string& uri) {
  if (auto ok = check("open_uri"); !ok) return ok;
  opened_.push_back(uri);
  return {};
}

// Bypasses check(), so injected failures never hide state from the test.
FakeShell::Window* FakeShell::window(std::string_view label) {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : &it->second;
}
const FakeShell::Window* FakeShell::window(std::string_view label) const {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : &it->second;
}
void FakeShell::set_default_scale_factor(double factor) { default_scale_ = factor; }
void FakeShell::set_default_monitor(const MonitorInfo& monitor) { default_monitor_ = monitor; }
std::vector<WindowDefinition> FakeShell::created_definitions() const { return created_; }

// The window is erased whatever the handler did with the close request; Destroyed follows only if
// this erase removed it, so a handler that already called destroy() causes no second Destroyed.
void FakeShell::user_close(std::string_view label) {
  if (!has_window(label)) return;
  std::string name(label);
  send_window_event(name, WindowEventKind::CloseRequested);
  if (windows_.erase(name) && window_event_handler_) window_event_handler_(name, WindowEventKind::Destroyed);
}

void FakeShell::send_window_event(const std::string& label, WindowEventKind kind) {
  if (window_event_handler_) window_event_handler_(label, kind);
}

SchemeResponse FakeShell::request_page(const std::string& path) {
  if (!scheme_handler_) return {404, {}, "no scheme handler"};
  return scheme_handler_(SchemeRequest{"vellora://localhost" + path, path});
}

// The promise and a once flag are shared by every copy of the responder, so they outlive this call
// and only the first reply fills the future; later replies are dropped. With no handler the future
// is ready at once with an error.
std::future<IpcReply> FakeShell::invoke_async(IpcRequest request) {
  auto promise = std::make_shared<std::promise<IpcReply>>();
  auto future = promise->get_future();
  if (!ipc_handler_) {
    promise->set_value(IpcReply::error("no IPC handler"));
    return future;
  }
  auto answered = std::make_shared<std::once_flag>();
  ipc_handler_(std::move(request), [promise, answered](IpcReply reply) {
    std::call_once(*answered, [&] { promise->set_value(std::move(reply)); });
  });
  return future;
}

// Polls every millisecond and runs queued tasks in between, so a handler replying from a posted
// task can finish on this thread; it returns only once a reply has been given.
IpcReply FakeShell::invoke(IpcRequest request) {
  auto future = invoke_async(std::move(request));
  while (future.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) run_posted();
  return future.get();
}

IpcReply FakeShell::invoke(const std::string& label, const std::string& command, std::string json_body) {
  IpcRequest request;
  request.window_label = label;
  request.origin = "vellora://localhost";
  request.command = command;
  request.headers = {{"content-type", "application/json"}};
  request.body = std::move(json_body);
  return invoke(std::move(request));
}

std::vector<FakeShell::EmittedEvent> FakeShell::emitted() const {
  std::lock_guard lock(mutex_);
  return emitted_;
}
std::vector<FakeShell::EmittedEvent> FakeShell::emitted(std::string_view event) const {
  std::lock_guard lock(mutex_);
  std::vector<EmittedEvent> matching;
  for (const auto& e : emitted_)
    if (e.event == event) matching.push_back(e);
  return matching;
}
void FakeShell::clear_emitted() {
  std::lock_guard lock(mutex_);
  emitted_.clear();
}
std::optional<FakeShell::TrayState> FakeShell::tray() const { return tray_; }

// Every checkable item with that id is toggled before the handler runs, and the handler hears any
// id, matching or not; with no tray nothing happens.
void FakeShell::click_tray_item(const std::string& id) {
  if (!tray_) return;
  for (auto& item : tray_->items)
    if (item.id == id && item.checkable) item.checked = !item.checked;
  if (tray_handler_) tray_handler_(id);
}

std::vector<std::string> FakeShell::opened_uris() const { return opened_; }
std::optional<int> FakeShell::exit_code() const {
  std::lock_guard lock(mutex_);
  return exit_code_;
}

}  // namespace vellora::shell
