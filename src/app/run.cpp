#include <gtk/gtk.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "app/app.hpp"
#include "app/app_config.hpp"
#include "app/app_events.hpp"
#include "app/settings_window.hpp"
#include "app/single_instance.hpp"
#include "common/broken_pipe.hpp"
#include "common/data_folder.hpp"
#include "shell/gtk/gtk_shell.hpp"
#include "shell/gtk/web_environment.hpp"
#ifdef VELLORA_TEST_HOOKS
#include "app/test_hooks.hpp"
#endif

namespace vellora::app {
namespace {

[[noreturn]] void abort_with(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
  std::abort();
}

void remove_from_environment(const char* variable) {
  if (unsetenv(variable) != 0) abort_with(std::string("vask: could not remove ") + variable + ": " + std::strerror(errno));
}

// Each of these alone opens a port to WebKit's remote inspector (over WebSocket, or over HTTP), through
// which any local user could run script in our pages and read what they read, the MCP token
// included. A WebDriver driver drives the pages through the first one.
constexpr const char* kRemoteInspection[] = {"WEBKIT_INSPECTOR_SERVER", "WEBKIT_INSPECTOR_HTTP_SERVER"};
constexpr std::string_view kDriverInspector = "WEBKIT_INSPECTOR_SERVER";

[[noreturn]] void end_process(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  // Background threads are not waited for: they end with the process.
  std::_Exit(code);
}

std::string xdg_folder(const char* variable, const char* fallback_under_home) {
  if (const char* value = std::getenv(variable); value && value[0] == '/') return value;
  const char* home = std::getenv("HOME");
  return std::string(home ? home : "") + "/" + fallback_under_home;
}

std::string executable_folder() {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : path.parent_path().string();
}

// Global keyboard and mouse capture reads X11, so the windows must live on X11 too (XWayland under
// Wayland): on a Wayland display they would lose keep-above and the hands would stop following
// typing. GDK_BACKEND, which would otherwise decide, is set to match, and the web processes inherit it.
void select_x11_backend() {
  setenv("GDK_BACKEND", "x11", 1);
  gdk_set_allowed_backends("x11");
}

shell::GtkShellOptions shell_options() {
  std::string id(IDENTIFIER);
  shell::GtkShellOptions options;
  // Website data lives in the state folder, not in the data folder: the data folder must not exist
  // before the set-up hook has had its chance to copy the legacy folder into place.
  options.web_data_dir = xdg_folder("XDG_STATE_HOME", ".local/state") + "/" + id + "/webview";
  options.web_cache_dir = xdg_folder("XDG_CACHE_HOME", ".cache") + "/" + id + "/webview";
  options.spool_dir = xdg_folder("XDG_CACHE_HOME", ".cache") + "/" + id + "/spool";
  std::string icons = executable_folder() + "/icons";
  if (std::filesystem::is_directory(icons)) {
    options.icon_dir = icons;
    options.window_icon = icons + "/128x128.png";
  }
  return options;
}

[[noreturn]] void run(int argc, char** argv, Hooks hooks, bool automation) {
  bool test_pages = false;
#ifdef VELLORA_TEST_HOOKS
  test_pages = install_test_hooks(hooks);
#endif

  // One running copy per data folder: a second launch hands over and ends before any window exists.
  auto data_folder = resolve_data_folder();
  if (!data_folder) abort_with("error while running Vellora: " + data_folder.error());
  auto paths = instance_paths(*data_folder);
  if (!paths) abort_with("error while running Vellora: " + paths.error());
  auto guard = InstanceGuard::claim(*paths);
  if (!guard) abort_with("error while running Vellora: " + guard.error());
  if (!*guard) {
    HandOver message;
    for (int i = 0; i < argc; ++i) message.args.emplace_back(argv[i]);
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd)) message.cwd = cwd;
    InstanceGuard::hand_over(paths->lock_file, message);
    end_process(0);
  }

  // Command-line arguments have no effect, GTK's own included.
  select_x11_backend();
  if (!gtk_init_check(nullptr, nullptr)) abort_with("error while running Vellora: cannot open the display");

  shell::GtkShellOptions options = shell_options();
  options.console_to_stderr = test_pages;
#ifdef VELLORA_TEST_HOOKS
  options.mock_capture_devices = test_mock_capture_devices();
  if (automation) options.automation = automation_hook();
#endif
  std::unique_ptr<shell::Shell> shell = shell::make_gtk_shell(options);
  shell::Shell& s = *shell;

  s.set_scheme_handler([serve = std::move(hooks.serve)](const shell::SchemeRequest& request) {
    if (serve) return serve(request);
    return shell::SchemeResponse{404, {{"Content-Type", "text/plain"}}, "Not found"};
  });
  s.set_ipc_handler([&s, dispatch = std::move(hooks.dispatch)](shell::IpcRequest request, shell::IpcResponder respond) {
    if (dispatch) return dispatch(s, std::move(request), std::move(respond));
    respond(shell::IpcReply::error("unknown command " + request.command));
  });
  s.set_window_event_handler([&s, more = std::move(hooks.window_event)](const std::string& label, shell::WindowEventKind event) {
    exit_on_avatar_destroyed(s, label, event);
    tell_avatar_settings_closed(s, label, event);
    if (more) more(s, label, event);
  });
  (*guard)->listen([&s](HandOver message) { on_second_instance(s, message.args, message.cwd); });

  if (auto avatar = s.create_window(avatar_window_definition()); !avatar)
    abort_with("error while running Vellora: " + avatar.error());

  if (hooks.setup) {
    if (auto ready = hooks.setup(s); !ready) abort_with("error while running Vellora: " + ready.error());
  } else {
    open_settings_window(s);
  }

  end_process(s.run());
}

}  // namespace

void main_entry(int argc, char** argv, Hooks hooks) {
  ignore_broken_pipes();
  // Removed before any web context exists, so that no web process (nor any program we start) sees
  // them. The user's program always removes them all; the test program keeps the driver's only when
  // a driver started it.
  bool automation = false;
#ifdef VELLORA_TEST_HOOKS
  automation = started_for_automation(argc, argv);
#endif
  for (const char* variable : kRemoteInspection)
    if (!automation || variable != kDriverInspector) remove_from_environment(variable);
  // Nothing from this variable may reach the web views or the programs the application starts.
  remove_from_environment("WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS");
  shell::prepare_web_environment();
  run(argc, argv, std::move(hooks), automation);
}

}  // namespace vellora::app
