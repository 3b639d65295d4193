#pragma once
// The live-events task: the only consumer of the live-event channel. For each event, one at a time:
// match the rules, write the activity line, emit the collected commands to the avatar window in
// order, then publish "vask://live-status".
#include <memory>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "live/live_event_channel.hpp"
#include "live/live_hub.hpp"

namespace vellora::live {

// Handles one event completely (the body of the task's loop).
void handle_live_event(LiveHub& hub, const LiveEvent& event);

// Runs until the channel closes (never, while the hub keeps its sender).
boost::asio::awaitable<void> live_events_task(LiveEventReceiver receiver, std::shared_ptr<LiveHub> hub);

// Starts the task detached on a strand of the executor; the caller keeps no handle.
void start_live_events_task(const boost::asio::any_io_executor& executor, LiveEventReceiver receiver,
                            std::shared_ptr<LiveHub> hub);

}  // namespace vellora::live
