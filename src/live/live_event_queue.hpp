#pragma once
// The shared state of the live-event channel (internal to the module).
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/steady_timer.hpp>

#include "live/live_event.hpp"

namespace vellora::live::detail {

// The receiver parks on a timer that never expires; a sender that finds it parked posts a cancel
// of that timer to the receiver's executor (a strand), which wakes it. Nothing runs while idle.
class LiveEventQueue : public std::enable_shared_from_this<LiveEventQueue> {
 public:
  void add_sender();
  void remove_sender();
  bool push(LiveEvent event);

  enum class Poll { Event, Closed, Parked };
  // Takes the next event, or reports the channel closed, or marks the receiver parked.
  Poll poll_or_park(std::optional<LiveEvent>& out);
  std::optional<LiveEvent> try_pop();
  void attach_timer(boost::asio::steady_timer* timer, boost::asio::any_io_executor executor);
  void close_receiver();
  std::size_t size() const;

 private:
  void wake_locked_out(std::unique_lock<std::mutex>& lock);

  mutable std::mutex mutex_;
  std::deque<LiveEvent> events_;
  std::size_t senders_ = 0;
  bool receiver_alive_ = true;
  bool parked_ = false;
  boost::asio::steady_timer* timer_ = nullptr;
  boost::asio::any_io_executor executor_;
};

}  // namespace vellora::live::detail
