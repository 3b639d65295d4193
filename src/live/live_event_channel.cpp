/*
 * Implements the live-event channel: senders push into a mutex-guarded deque and are counted in
 * and out, and the single receiver drains it from a coroutine. On an empty queue the receiver
 * marks itself parked and waits on a timer; the next push, or the last sender leaving, posts a
 * cancel of that timer to the receiver's executor.
 */
#include "live/live_event_channel.hpp"

#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "live/live_event_queue.hpp"

namespace vellora::live {
namespace asio = boost::asio;

namespace detail {

void LiveEventQueue::add_sender() {
  std::lock_guard lock(mutex_);
  ++senders_;
}

void LiveEventQueue::remove_sender() {
  std::unique_lock lock(mutex_);
  // The last sender leaving wakes a parked receiver so that it can see the channel closed.
  if (--senders_ == 0) wake_locked_out(lock);
}

bool LiveEventQueue::push(LiveEvent event) {
  std::unique_lock lock(mutex_);
  if (!receiver_alive_) return false;
  events_.push_back(std::move(event));
  wake_locked_out(lock);
  return true;
}

// Called with the lock held; releases it before posting.
void LiveEventQueue::wake_locked_out(std::unique_lock<std::mutex>& lock) {
  // Clearing parked_ makes only the first push after a park post a wake-up; later pushes just
  // queue.
  if (!parked_ || !executor_) return;
  parked_ = false;
  auto executor = executor_;
  lock.unlock();
  // The post runs on the receiver's strand, so the cancel cannot run before the coroutine is
  // waiting; the captured pointer keeps the queue alive, and a null timer_ (receiver closed) makes
  // it do nothing.
  asio::post(executor, [self = shared_from_this()] {
    std::lock_guard inner(self->mutex_);
    if (self->timer_ != nullptr) self->timer_->cancel();
  });
}

LiveEventQueue::Poll LiveEventQueue::poll_or_park(std::optional<LiveEvent>& out) {
  std::lock_guard lock(mutex_);
  if (!events_.empty()) {
    out.emplace(std::move(events_.front()));
    events_.pop_front();
    return Poll::Event;
  }
  // Queued events are handed out before closing is reported, so the queue drains first.
  if (senders_ == 0) return Poll::Closed;
  parked_ = true;
  return Poll::Parked;
}

std::optional<LiveEvent> LiveEventQueue::try_pop() {
  std::lock_guard lock(mutex_);
  if (events_.empty()) return std::nullopt;
  std::optional<LiveEvent> event(std::move(events_.front()));
  events_.pop_front();
  return event;
}

void LiveEventQueue::attach_timer(asio::steady_timer* timer, asio::any_io_executor executor) {
  std::lock_guard lock(mutex_);
  timer_ = timer;
  executor_ = std::move(executor);
}

void LiveEventQueue::close_receiver() {
  // Declared before the lock, so the dropped events are destroyed after the mutex is released.
  std::deque<LiveEvent> dropped;
  std::lock_guard lock(mutex_);
  receiver_alive_ = false;
  parked_ = false;
  timer_ = nullptr;
  dropped.swap(events_);
}

std::size_t LiveEventQueue::size() const {
  std::lock_guard lock(mutex_);
  return events_.size();
}

}  // namespace detail

LiveEventSender::LiveEventSender(std::shared_ptr<detail::LiveEventQueue> queue) : queue_(std::move(queue)) {
  if (queue_) queue_->add_sender();
}
LiveEventSender::LiveEventSender(const LiveEventSender& other) : queue_(other.queue_) {
  if (queue_) queue_->add_sender();
}
// No add_sender here: the count moves with the pointer, and the moved-from sender, now empty,
// removes nothing.
LiveEventSender::LiveEventSender(LiveEventSender&& other) noexcept : queue_(std::move(other.queue_)) {}
// Copy-and-swap: the previous queue is released, with its remove_sender, when the parameter is
// destroyed.
LiveEventSender& LiveEventSender::operator=(LiveEventSender other) noexcept {
  std::swap(queue_, other.queue_);
  return *this;
}
LiveEventSender::~LiveEventSender() {
  if (queue_) queue_->remove_sender();
}

bool LiveEventSender::send(LiveEvent event) const { return queue_ && queue_->push(std::move(event)); }

LiveEventReceiver::LiveEventReceiver(std::shared_ptr<detail::LiveEventQueue> queue) : queue_(std::move(queue)) {}

LiveEventReceiver::~LiveEventReceiver() {
  if (queue_) queue_->close_receiver();
}

asio::awaitable<std::optional<LiveEvent>> LiveEventReceiver::receive() {
  if (!timer_) {
    auto executor = co_await asio::this_coro::executor;
    // Expires at the maximum time point, so only a cancel from wake_locked_out ends the wait.
    timer_ = std::make_unique<asio::steady_timer>(executor, asio::steady_timer::time_point::max());
    queue_->attach_timer(timer_.get(), executor);
  }
  for (;;) {
    std::optional<LiveEvent> event;
    switch (queue_->poll_or_park(event)) {
      case detail::LiveEventQueue::Poll::Event:
        co_return event;
      case detail::LiveEventQueue::Poll::Closed:
        co_return std::nullopt;
      case detail::LiveEventQueue::Poll::Parked:
        break;
    }
    boost::system::error_code ignored;
    co_await timer_->async_wait(asio::redirect_error(asio::use_awaitable, ignored));
  }
}

std::optional<LiveEvent> LiveEventReceiver::try_receive() { return queue_->try_pop(); }

std::size_t LiveEventReceiver::queued() const { return queue_->size(); }

std::pair<LiveEventSender, LiveEventReceiver> make_live_event_channel() {
  auto queue = std::make_shared<detail::LiveEventQueue>();
  return {LiveEventSender(queue), LiveEventReceiver(queue)};
}

}  // namespace vellora::live
