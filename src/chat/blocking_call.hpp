#pragma once
// Runs a blocking call that nothing can interrupt (a name lookup, a libcurl transfer waiting for its
// resolver) on a thread of its own, and waits for it without holding a thread of the caller's
// executor. Cancelling the wait gives the call up at once: the caller goes on, `given_up` turns true
// for a call that can stop early, and the result, whenever it comes, is dropped. A given-up call keeps
// its thread until it returns.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace vellora::chat {

namespace blocking_call_detail {

// The caller's side: lives with the waiting coroutine and a result posted to it, so it never
// outlives the caller's executor.
template <class T>
struct Waiter {
  explicit Waiter(const boost::asio::any_io_executor& executor)
      : done(executor, boost::asio::steady_timer::time_point::max()) {}
  std::optional<T> result;
  boost::asio::steady_timer done;  // its wait ends once the result is in, or when the caller is cancelled
};

// What the call's thread holds: once the caller stops waiting, nothing of the caller's executor.
template <class T>
struct Handoff {
  std::atomic<bool> given_up{false};
  std::mutex mutex;
  std::function<void(T)> deliver;  // under `mutex`; emptied when the caller stops waiting
};

}  // namespace blocking_call_detail

// The call's result; none when the wait was cancelled or no thread could be started for the call.
// Pass a named std::function: GCC 12 destroys the captures of a lambda written inside the co_await
// expression twice.
template <class T>
boost::asio::awaitable<std::optional<T>> blocking_call(std::function<T(const std::atomic<bool>& given_up)> call) {
  namespace asio = boost::asio;
  auto waiter = std::make_shared<blocking_call_detail::Waiter<T>>(co_await asio::this_coro::executor);
  auto handoff = std::make_shared<blocking_call_detail::Handoff<T>>();
  handoff->deliver = [waiter](T value) {
    asio::post(waiter->done.get_executor(), [waiter, value = std::move(value)]() mutable {
      waiter->result = std::move(value);
      waiter->done.cancel();
    });
  };
  // However the wait ends (result, cancellation, or the coroutine destroyed unfinished), the call is
  // given up and delivers nothing more.
  struct StopWaiting {
    std::shared_ptr<blocking_call_detail::Handoff<T>> handoff;
    ~StopWaiting() {
      handoff->given_up = true;
      std::lock_guard lock(handoff->mutex);
      handoff->deliver = nullptr;
    }
  } stop_waiting{handoff};
  try {
    std::thread([handoff, call = std::move(call)] {
      T value = call(handoff->given_up);
      std::lock_guard lock(handoff->mutex);
      if (handoff->deliver) handoff->deliver(std::move(value));
    }).detach();
  } catch (const std::system_error&) {
    co_return std::nullopt;
  }
  co_await waiter->done.async_wait(asio::as_tuple(asio::use_awaitable));
  co_return std::move(waiter->result);
}

}  // namespace vellora::chat
