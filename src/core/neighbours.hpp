#pragma once
// Everything the application core asks of the other subsystems, in one place. Each operation's
// default body (neighbours.cpp) is the real call where that subsystem is in, or an honest stub
// ("... is not available yet", an inert task) until it lands. Tests override single operations.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "common/expected.hpp"
#include "input/input_event.hpp"
#include "core/avatar_watch.hpp"
#include "live/live_event.hpp"
#include "shell/shell.hpp"

namespace vellora::live {
class LiveHub;
}
namespace vellora::account {
class AccountStore;
}

namespace vellora::core {

struct Core;
class AsyncRuntime;
using Json = nlohmann::ordered_json;
using shell::IpcReply;

// The client for the maker's web service. There is no fallback to a client without these.
struct HttpClientSettings {
  std::chrono::seconds timeout{30};
  std::string user_agent = "vask-desktop";
};

// "vask://account" and the other events of the online services, to every window.
std::function<void(std::string_view event, std::string payload)> emit_to_every_window(Core& core);

class Neighbours {
 public:
  virtual ~Neighbours() = default;

  // ---- Online services ----
  // Reads "account.bin" in `data_folder` (an unusable file gives the signed-out record), builds
  // the HTTP client with `http` and the account store. Fails only when the client cannot be built.
  virtual Expected<std::shared_ptr<account::AccountStore>> build_account_store(const std::filesystem::path& data_folder,
                                                                               const HttpClientSettings& http);
  virtual Expected<Json> account_info(Core& core);  // {signedIn, email, device}
  virtual std::string service_base_url();
  virtual void start_update_check(Core& core);  // waits 4 s itself, checks once; not awaited
  virtual IpcReply account_register(Core& core, std::string email, std::string password);
  virtual IpcReply account_login(Core& core, std::string email, std::string password);
  virtual IpcReply account_logout(Core& core);
  virtual IpcReply store_list(Core& core);
  virtual IpcReply store_preview(Core& core, std::string id);
  virtual IpcReply store_gallery(Core& core, std::string id, std::uint32_t index);
  virtual IpcReply update_check(Core& core);
  virtual IpcReply update_install(Core& core);

  // ---- Live-stream events and rules ----
  // Builds the hub (token path, token, empty rules, three empty service slots, the initial status
  // {"twitch", "youtube", "mcp" (port 47821)}, empty activity), the live-event channel, and starts
  // live_events_task on the runtime. Null while the live services are not in.
  virtual std::shared_ptr<live::LiveHub> build_live_hub(shell::Shell& shell, AsyncRuntime& runtime,
                                                        const std::filesystem::path& token_path, std::string token);
  // Called once Core exists (the hub is built before it).
  virtual void core_ready(const std::shared_ptr<Core>& core);
  virtual void apply_live_settings(const std::shared_ptr<live::LiveHub>& hub, const Json& settings);
  virtual Expected<Json> live_status_snapshot(const std::shared_ptr<live::LiveHub>& hub);
  // Cleans the event (sanitize_live_event) and sends it on the hub's channel; never waits.
  virtual void send_live_event(const std::shared_ptr<live::LiveHub>& hub, live::LiveEvent event);

  // ---- MCP server ----
  virtual Expected<Json> mcp_info(Core& core);  // {url, token, eventUrl}
  virtual IpcReply regenerate_mcp_token(Core& core);

  // ---- Input and tracking ----
  virtual void run_raw_input_thread(shell::Shell& shell);  // body of "vask-raw-input"
  virtual void run_gamepad_thread(shell::Shell& shell);    // body of "vask-gamepad"
  // "vask://input" with the event to the window "avatar".
  virtual void emit_input_event(shell::Shell& shell, const input::InputEvent& event);
  virtual IpcReply open_virtual_cable_page(Core& core);

  // ---- Character stage ----
  // How often the avatar page is pinged and how long it may leave a ping unanswered.
  virtual HeartbeatLimits avatar_heartbeat();
  virtual IpcReply list_characters(Core& core);
  virtual IpcReply read_character(Core& core, std::string id);
  virtual IpcReply import_character(Core& core, const shell::IpcRequest& request);
  virtual IpcReply remove_character(Core& core, std::string id);
  // Draws the part pictures of a job in the painter program (drawing/draw_pictures.hpp): raw bytes back.
  virtual IpcReply draw_pictures(Core& core, const shell::IpcRequest& request);

  // ---- Settings window ----
  // Brings the window "settings" forward, or builds it; a failure goes to standard error. Main thread.
  virtual void open_settings_window(shell::Shell& shell);
};

}  // namespace vellora::core
