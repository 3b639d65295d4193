#include "core/app_neighbours.hpp"

#include <mutex>

#include <boost/asio/thread_pool.hpp>

#include "chat/twitch_client.hpp"
#include "chat/youtube_poller.hpp"
#include "core/core_state.hpp"
#include "core/json_text.hpp"
#include "core/runtime.hpp"
#include "core/settings_store.hpp"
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
  live::ServiceTaskFactory tasks;
  tasks.twitch = [executor](live::TwitchTaskArgs args) { return chat::start_twitch_task(executor, std::move(args)); };
  tasks.youtube = [executor](live::YoutubeTaskArgs args) { return chat::start_youtube_task(executor, std::move(args)); };
  tasks.mcp = mcp::mcp_task_factory(executor);

  auto [sender, receiver] = live::make_live_event_channel();
  auto hub = std::make_shared<live::LiveHub>(live::make_live_host_hooks(shell, reported_state, patch), token_path,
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

void AppNeighbours::run_raw_input_thread(shell::Shell& shell) { input::run_raw_input_thread(input::avatar_emitter(shell)); }

void AppNeighbours::run_gamepad_thread(shell::Shell& shell) { input::run_gamepad_thread(input::avatar_emitter(shell)); }

}  // namespace vellora::core
