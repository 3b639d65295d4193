#pragma once
// Starts a coroutine as a cancellable service task on its own strand of the given executor.
#include <exception>
#include <memory>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>

#include "live/service_task.hpp"

namespace vellora::live {

// The body runs on a strand; cancel() posts a terminal cancellation to that strand, so the body's
// next co_await ends with operation_aborted. The handle reports finished() once the body returns
// or throws (exceptions end the task quietly: a service reports its own errors as status).
template <class Executor>
ServiceTaskHandle spawn_service_task(const Executor& executor, boost::asio::awaitable<void> body) {
  namespace asio = boost::asio;
  auto strand = asio::make_strand(executor);
  auto signal = std::make_shared<asio::cancellation_signal>();
  ServiceTaskHandle handle([strand, signal] {
    asio::post(strand, [signal] { signal->emit(asio::cancellation_type::terminal); });
  });
  asio::co_spawn(strand, std::move(body),
                 asio::bind_cancellation_slot(signal->slot(), [handle, signal](std::exception_ptr) {
                   handle.mark_finished();
                 }));
  return handle;
}

}  // namespace vellora::live
