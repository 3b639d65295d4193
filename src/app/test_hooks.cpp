/*
 * Test-only hooks that take effect when VELLORA_TEST_PAGES names a folder; they wrap the
 * application's own scheme and IPC hooks rather than replace them. Page requests are served from
 * that folder first and fall back to the wrapped asset handler. Commands starting with "__test_"
 * are answered here, and every other command goes on to the wrapped dispatcher. The automation
 * helpers read the command line and the build's version, so run.cpp can keep the driver's
 * inspector variable and attach a WebDriver hook. Log lines go to the file named by
 * VELLORA_TEST_LOG, or else to standard error.
 */
#include "app/test_hooks.hpp"

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string_view>
#include <thread>

#include "app/app_config.hpp"
#include "common/read_file.hpp"
#include "shell/gtk/automation.hpp"
#include "shell/request_body.hpp"

namespace vellora::app {
namespace {

using Json = nlohmann::ordered_json;
namespace fs = std::filesystem;

// The type is chosen by extension only, and case matters, so "page.HTML" or a file with no
// extension is served as application/octet-stream.
std::string content_type(const fs::path& path) {
  auto ext = path.extension().string();
  if (ext == ".html") return "text/html; charset=utf-8";
  if (ext == ".js") return "text/javascript; charset=utf-8";
  if (ext == ".css") return "text/css; charset=utf-8";
  if (ext == ".json") return "application/json";
  if (ext == ".png") return "image/png";
  if (ext == ".wasm") return "application/wasm";
  return "application/octet-stream";
}

// A file of the test folder, or the embedded asset of that path when the folder has none.
shell::SchemeResponse serve_folder(const fs::path& root, const shell::SchemeRequest& request,
                                   const std::function<shell::SchemeResponse(const shell::SchemeRequest&)>& assets) {
  const shell::SchemeResponse not_found{404, {{"Content-Type", "text/plain"}}, "Not found"};
  // The query and fragment are dropped, so "/a.js?v=2" reads a.js; an empty path or "/" means
  // index.html.
  std::string path = request.path.substr(0, request.path.find_first_of("?#"));
  if (path.empty() || path == "/") path = "/index.html";
  // Links and ".." are resolved before the check below, against a root that is itself canonical.
  // "/../secret" lands outside the root, so its relative path starts with ".." and the request
  // gets 404.
  fs::path file = fs::weakly_canonical(root / path.substr(1));
  auto relative = file.lexically_relative(root);
  if (relative.empty() || *relative.begin() == "..") return not_found;
  // Files of up to 1 GiB are read. Any read failure, a missing file included, falls back to the
  // wrapped asset handler, or to 404 when there is none.
  auto body = read_file_at_most(file, std::size_t{1} << 30);
  if (!body) return assets ? assets(request) : not_found;
  return {200, {{"Content-Type", content_type(file)}}, std::move(*body)};
}

// One line in the test log: "<monotonic ms> <window> <text>".
void log_line(const std::string& window, const std::string& text) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const char* log = std::getenv("VELLORA_TEST_LOG");
  // The log is opened and closed for each line, appending, with "e" for close-on-exec. When it
  // cannot be opened, the line is dropped.
  FILE* out = log ? std::fopen(log, "ae") : stderr;
  if (!out) return;
  // The time is printed in milliseconds with three decimals: 2 s and 500000 ns print as 2000.500.
  std::fprintf(out, "%.3f %s %s\n", now.tv_sec * 1000.0 + now.tv_nsec / 1e6, window.c_str(), text.c_str());
  if (out != stderr) std::fclose(out);
}

}  // namespace

bool test_mock_capture_devices() {
  const char* mock = std::getenv("VELLORA_TEST_MOCK_CAPTURE");
  // Only the exact value "1" turns mocking on; "true" or "yes" do not.
  return mock && std::string_view(mock) == "1";
}

bool started_for_automation(int argc, char** argv) {
  // The loop starts at 1 to skip the program name; the flag may stand anywhere among the
  // arguments.
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--automation") == 0) return true;
  return false;
}

shell::AutomationHook automation_hook() {
  const shell::AutomationInfo info{"vellora", PROGRAM_VERSION.major, PROGRAM_VERSION.minor, PROGRAM_VERSION.patch};
  // info is copied into the hook, which the shell calls later with the profile and a way to pick
  // the view to drive.
  return [info](shell::WebProfile& profile, std::function<WebKitWebView*()> pick_view) {
    shell::enable_automation(profile, info, std::move(pick_view));
  };
}

bool install_test_hooks(Hooks& hooks) {
  const char* pages = std::getenv("VELLORA_TEST_PAGES");
  // When the variable is unset or empty, the hooks stay as they are and false is returned, so
  // run.cpp leaves console output off standard error.
  if (!pages || !*pages) return false;
  fs::path root = fs::weakly_canonical(pages);
  // The previous serve hook, possibly empty, is moved in as the fallback for files the folder
  // lacks.
  hooks.serve = [root, assets = std::move(hooks.serve)](const shell::SchemeRequest& request) {
    return serve_folder(root, request, assets);
  };

  auto next = std::move(hooks.dispatch);
  hooks.dispatch = [next](shell::Shell& shell, shell::IpcRequest request, shell::IpcResponder respond) {
    const std::string& name = request.command;
    // Commands are matched by prefix; a name not starting with "__test_" goes on unchanged to the
    // wrapped dispatcher.
    if (name.rfind("__test_", 0) != 0) {
      if (next) return next(shell, std::move(request), std::move(respond));
      return respond(shell::IpcReply::error("unknown command " + name));
    }
    if (name == "__test_echo") {
      // JSON comes back as it came (key order kept); raw bytes come back as bytes, spooled or not.
      if (request.spooled) return respond(shell::IpcReply::bytes(request.spooled->read(0, request.spooled->size())));
      if (request.raw) return respond(shell::IpcReply::bytes(request.body));
      Json echoed = Json::parse(request.body, nullptr, false);
      if (echoed.is_discarded()) return respond(shell::IpcReply::error("invalid JSON"));
      return respond(shell::IpcReply::json(echoed.dump()));
    }
    if (name == "__test_headers") {
      Json headers = Json::object();
      for (const auto& [key, value] : request.headers) headers[key] = value;
      return respond(shell::IpcReply::json(
          Json{{"window", request.window_label}, {"raw", request.raw}, {"headers", headers}}.dump()));
    }
    if (name == "__test_record") {
      // A raw body as the back end got it: its bytes in hex and the x-vask-* headers, decoded.
      static constexpr char kHex[] = "0123456789abcdef";
      std::string line = std::string("record raw=") + (request.raw ? "true" : "false") + " bytes=";
      // Each byte becomes two lowercase hex digits: byte 0x0A appends "0a".
      for (unsigned char c : request.body) line += std::string{kHex[c >> 4], kHex[c & 15]};
      for (const auto& [key, value] : request.headers) {
        if (key.rfind("x-vask-", 0) == 0) line += " " + key + "=" + value;
      }
      log_line(request.window_label, line);
      return respond(shell::IpcReply::json("null"));
    }
    // Raw bodies, unparsable JSON and JSON that is not an object all become an empty object, so
    // the value() lookups below fall back to their defaults.
    Json args = request.raw ? Json::object() : Json::parse(request.body, nullptr, false);
    if (!args.is_object()) args = Json::object();
    if (name == "__test_log") {
      log_line(request.window_label, args.value("line", std::string()));
      return respond(shell::IpcReply::json("null"));
    }
    if (name == "__test_emit_to") {
      // The payload is sent as its JSON text; without one, the event carries "null".
      shell.emit_to(args.value("label", std::string()), args.value("event", std::string()), args.is_object() && args.contains("payload") ? args["payload"].dump() : "null");
      return respond(shell::IpcReply::json("null"));
    }
    if (name == "__test_click_through") {
      // This acts on the calling window itself; a missing "on" means false.
      auto done = shell.set_ignore_cursor_events(request.window_label, args.value("on", false));
      return respond(done ? shell::IpcReply::json("null") : shell::IpcReply::error(done.error()));
    }
    if (name == "__test_open_tracker") {
      auto done = shell.create_window(tracker_window_definition());
      return respond(done ? shell::IpcReply::json("null") : shell::IpcReply::error(done.error()));
    }
    if (name == "__test_fail") return respond(shell::IpcReply::error("That file is too large."));
    if (name == "__test_later") {
      // Answered from another thread, as asynchronous commands are.
      std::thread([respond] { respond(shell::IpcReply::json("\"later\"")); }).detach();
      // respond is copied into the detached thread, so the reply can come after this call has
      // returned.
      return;
    }
    // Any other "__test_" name is answered with an error and never reaches the wrapped dispatcher.
    respond(shell::IpcReply::error("unknown command " + name));
  };
  return true;
}

}  // namespace vellora::app
