#include "core/app_neighbours.hpp"

#include <mutex>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>

#include "account/account_service.hpp"
#include "account/catalogue.hpp"
#include "account/service_address.hpp"
#include "account/updater.hpp"
#include "app/app_config.hpp"
#include "chat/twitch_client.hpp"
#include "chat/youtube_poller.hpp"
#include "core/core_state.hpp"
#include "core/json_text.hpp"
#include "core/runtime.hpp"
#include "core/settings_store.hpp"
#include "core/heartbeat_limits.hpp"
#include "input/emit.hpp"
#include "input/gamepad_thread.hpp"
#include "input/raw_input_thread.hpp"
#include "live/live_event_channel.hpp"
#include "live/live_events_task.hpp"
#include "live/live_hub.hpp"
#include "live/shell_hooks.hpp"
#include "mcp/connection_info.hpp"
#include "mcp/mcp_server.hpp"

namespace vellora::core {

AppNeighbours::AppNeighbours() : core_(std::make_shared<std::weak_ptr<Core>>()) {}

// ---- Online services ----

namespace {

IpcReply json_or_error(const Expected<Json>& value) {
  return value ? IpcReply::json(compact_json(*value)) : IpcReply::error(value.error());
}
IpcReply bytes_or_error(Expected<std::string> value) {
  return value ? IpcReply::bytes(std::move(*value)) : IpcReply::error(value.error());
}
IpcReply no_store() { return IpcReply::error("Accounts are not available."); }

account::UpdateSource update_source() {
  const account::ServiceEndpoint endpoint = account::service_endpoint();
  return {endpoint.base, endpoint.updater_key, std::string(app::VERSION)};
}

}  // namespace

Expected<std::shared_ptr<account::AccountStore>> AppNeighbours::build_account_store(const std::filesystem::path& data_folder,
                                                                                    const HttpClientSettings& http) {
  account::HttpClientSettings settings;
  settings.user_agent = http.user_agent;
  settings.timeout = http.timeout;
  settings.inactivity = http.timeout;
  settings.ca_file = account::service_endpoint().ca_file;
  return account::open_account_store(data_folder, settings, account::default_key_source(data_folder));
}

std::string AppNeighbours::service_base_url() { return account::service_endpoint().base; }

void AppNeighbours::start_update_check(Core& core) {
  if (!core.account) return;
  auto timer = std::make_shared<boost::asio::steady_timer>(core.runtime->pool(), std::chrono::seconds(4));
  auto runtime = core.runtime;
  auto client = core.account->client;
  auto neighbours = core.neighbours;
  shell::Shell* shell = &core.shell;
  timer->async_wait([timer, runtime, client, neighbours, shell](const boost::system::error_code& error) {
    if (error) return;
    // A full network lane skips the check, as any other failure of it does: it reports nothing.
    (void)runtime->spawn_network([client, neighbours, shell] {
      account::UpdateNotice notice;
      // No tooltip on an AppIndicator icon: the hint goes into the icon's title, which hosts that
      // show one display on hover.
      notice.set_tray_title = [shell](const std::string& title) {
        shell->post([shell, title] { (void)shell->set_tray_title(title); });
      };
      notice.open_settings = [shell, neighbours] { shell->post([shell, neighbours] { neighbours->open_settings_window(*shell); }); };
      notice.emit_all = [shell](std::string_view event, std::string payload) { shell->emit_all(event, std::move(payload)); };
      account::startup_update_check(client, update_source(), notice);
    });
  });
}

IpcReply AppNeighbours::account_register(Core& core, std::string email, std::string password) {
  if (!core.account) return no_store();
  return json_or_error(
      account::account_register(*core.account, service_base_url(), email, password, emit_to_every_window(core)));
}

IpcReply AppNeighbours::account_login(Core& core, std::string email, std::string password) {
  if (!core.account) return no_store();
  return json_or_error(
      account::account_login(*core.account, service_base_url(), email, password, emit_to_every_window(core)));
}

IpcReply AppNeighbours::account_logout(Core& core) {
  if (!core.account) return no_store();
  return IpcReply::json(compact_json(account::account_logout(*core.account, service_base_url(), emit_to_every_window(core))));
}

IpcReply AppNeighbours::store_list(Core& core) {
  if (!core.account) return no_store();
  return json_or_error(account::store_list(*core.account, service_base_url()));
}

IpcReply AppNeighbours::store_preview(Core& core, std::string id) {
  if (!core.account) return no_store();
  return bytes_or_error(account::store_preview(*core.account, service_base_url(), id));
}

IpcReply AppNeighbours::store_gallery(Core& core, std::string id, std::uint32_t index) {
  if (!core.account) return no_store();
  return bytes_or_error(account::store_gallery(*core.account, service_base_url(), id, index));
}

IpcReply AppNeighbours::update_check(Core& core) {
  if (!core.account) return no_store();
  return json_or_error(account::update_check(core.account->client, update_source()));
}

IpcReply AppNeighbours::update_install(Core& core) {
  if (!core.account) return no_store();
  auto installed = account::update_install(core.account->client, update_source());
  return installed ? IpcReply::json("null") : IpcReply::error(installed.error());
}

// ---- Live-stream events and rules ----

std::shared_ptr<live::LiveHub> AppNeighbours::build_live_hub(shell::Shell& shell, AsyncRuntime& runtime,
                                                             const std::filesystem::path& token_path, std::string token) {
  auto executor = runtime.pool().get_executor();
  std::weak_ptr<std::weak_ptr<Core>> slot = core_;
  auto reported_state = [slot]() -> Json {
    auto held = slot.lock();
    auto core = held ? held->lock() : nullptr;
    return core ? core->reported_state.copy() : Json(nullptr);
  };
  auto patch = [slot](const Json& value) -> Expected<void> {
    auto held = slot.lock();
    auto core = held ? held->lock() : nullptr;
    if (!core) return fail("The application is still starting.");
    auto patched = patch_settings(*core, value);
    if (!patched) return fail(patched.error());
    return {};
  };
  auto save_design = [slot](const Json& command, const std::string& name) -> Expected<void> {
    auto held = slot.lock();
    auto core = held ? held->lock() : nullptr;
    if (!core) return fail(kDesignPageNotReady);
    return core::save_design(*core, command, name);
  };
  live::ServiceTaskFactory tasks;
  tasks.twitch = [executor](live::TwitchTaskArgs args) { return chat::start_twitch_task(executor, std::move(args)); };
  tasks.youtube = [executor](live::YoutubeTaskArgs args) { return chat::start_youtube_task(executor, std::move(args)); };
  tasks.mcp = mcp::mcp_task_factory(executor);

  auto [sender, receiver] = live::make_live_event_channel();
  auto hub = std::make_shared<live::LiveHub>(live::make_live_host_hooks(shell, reported_state, patch, save_design), token_path,
                                             std::move(sender), std::move(token), std::move(tasks));
  live::start_live_events_task(executor, std::move(receiver), hub);
  return hub;
}

void AppNeighbours::core_ready(const std::shared_ptr<Core>& core) { *core_ = core; }

void AppNeighbours::apply_live_settings(const std::shared_ptr<live::LiveHub>& hub, const Json& settings) {
  if (hub) live::apply_live_settings(hub, settings);
}

Expected<Json> AppNeighbours::live_status_snapshot(const std::shared_ptr<live::LiveHub>& hub) {
  if (!hub) return fail("Live services are not available.");
  return live::live_status_snapshot(*hub);
}

void AppNeighbours::send_live_event(const std::shared_ptr<live::LiveHub>& hub, live::LiveEvent event) {
  if (hub) hub->events_tx.send(live::sanitize_live_event(std::move(event)));
}

Expected<Json> AppNeighbours::mcp_info(Core& core) {
  if (!core.live) return fail("The MCP server is not available.");
  return mcp::mcp_info(*core.live);
}

IpcReply AppNeighbours::regenerate_mcp_token(Core& core) {
  if (!core.live) return IpcReply::error("The MCP server is not available.");
  // Applies the settings as they are now, serialised with every other apply of the live settings.
  auto reapply = [&core] {
    std::lock_guard lock(core.publishing.live_mutex);
    const Json copy = core.settings.with([](Settings& settings) { return settings.values; });
    live::apply_live_settings(core.live, copy);
  };
  auto info = mcp::regenerate_mcp_token(core.live, reapply);
  if (!info) return IpcReply::error(info.error());
  return IpcReply::json(compact_json(*info));
}

const input::Emitter& AppNeighbours::avatar_input(shell::Shell& shell) {
  std::call_once(avatar_input_once_, [&] { avatar_input_ = input::avatar_emitter(shell); });
  return avatar_input_;
}

void AppNeighbours::run_raw_input_thread(shell::Shell& shell) { input::run_raw_input_thread(avatar_input(shell)); }

void AppNeighbours::run_gamepad_thread(shell::Shell& shell) { input::run_gamepad_thread(avatar_input(shell)); }

void AppNeighbours::emit_input_event(shell::Shell& shell, const input::InputEvent& event) { avatar_input(shell)(event); }

HeartbeatLimits AppNeighbours::avatar_heartbeat() { return program_heartbeat_limits(); }

}  // namespace vellora::core
