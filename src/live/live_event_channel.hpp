#pragma once
// The live-event channel: unbounded, first in first out, any number of senders, one receiver.
#include <memory>
#include <optional>
#include <utility>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/steady_timer.hpp>

#include "live/live_event.hpp"

namespace vellora::live {

// The receiving half; owned by the live-events task. Move-only. Destroying it closes the channel
// for the senders (their events are dropped from then on).
class LiveEventReceiver {
 public:
  explicit LiveEventReceiver(std::shared_ptr<detail::LiveEventQueue> queue);
  LiveEventReceiver(LiveEventReceiver&&) noexcept = default;
  LiveEventReceiver& operator=(LiveEventReceiver&&) noexcept = default;
  LiveEventReceiver(const LiveEventReceiver&) = delete;
  LiveEventReceiver& operator=(const LiveEventReceiver&) = delete;
  ~LiveEventReceiver();

  // The next event, waiting without blocking a thread; nothing once every sender is gone and the
  // queue is drained. Await it from a strand (or a single-threaded executor): the wake-up is
  // posted to the awaiting coroutine's executor.
  boost::asio::awaitable<std::optional<LiveEvent>> receive();
  // The next event if one is queued right now.
  std::optional<LiveEvent> try_receive();
  // Events currently queued (for measurements).
  std::size_t queued() const;

 private:
  std::shared_ptr<detail::LiveEventQueue> queue_;
  std::unique_ptr<boost::asio::steady_timer> timer_;  // parked on while the queue is empty
};

std::pair<LiveEventSender, LiveEventReceiver> make_live_event_channel();

}  // namespace vellora::live
