/*
 * Consumes live events one at a time on a strand, turning each into rule commands for the avatar
 * window, an activity line and a status publish.
 */
#include "live/live_events_task.hpp"

#include <cstdio>
#include <exception>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/strand.hpp>

#include "live/json_text.hpp"

namespace vellora::live {
namespace asio = boost::asio;

void handle_live_event(LiveHub& hub, const LiveEvent& event) {
  // Commands are collected under the rules lock, which is released before anything is emitted.
  std::vector<RuleCommand> commands =
      hub.rules.with([&](RuleBook& book) { return collect_commands(book, event, hub.now()); });
  push_activity(hub, activity_line(event));
  if (hub.app.emit_to_avatar)
    for (const RuleCommand& command : commands) hub.app.emit_to_avatar("vask://command", command.text());
  publish_live_status(hub);
}

asio::awaitable<void> live_events_task(LiveEventReceiver receiver, std::shared_ptr<LiveHub> hub) {
  while (auto event = co_await receiver.receive()) {
    // A failing event is logged and skipped so the loop keeps receiving.
    try {
      handle_live_event(*hub, *event);
    } catch (const std::exception& error) {
      std::fprintf(stderr, "vask: could not handle a live event: %s\n", error.what());
    }
  }
}

void start_live_events_task(const asio::any_io_executor& executor, LiveEventReceiver receiver,
                            std::shared_ptr<LiveHub> hub) {
  // The strand meets receive's requirement that the posted wake-up never runs concurrently with
  // the coroutine.
  asio::co_spawn(asio::make_strand(executor), live_events_task(std::move(receiver), std::move(hub)), asio::detached);
}

}  // namespace vellora::live
