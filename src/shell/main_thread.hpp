#pragma once
// Run a task on the main thread and wait for its result. Never call it while holding a lock.
#include <future>
#include <type_traits>

#include "shell/shell.hpp"

namespace vellora::shell {

template <class F>
auto run_on_main(Shell& shell, F task) -> std::invoke_result_t<F> {
  using R = std::invoke_result_t<F>;
  if (shell.on_main_thread()) return task();
  auto promise = std::make_shared<std::promise<R>>();
  auto future = promise->get_future();
  shell.post([promise, task = std::move(task)]() mutable {
    if constexpr (std::is_void_v<R>) {
      task();
      promise->set_value();
    } else {
      promise->set_value(task());
    }
  });
  return future.get();
}

}  // namespace vellora::shell
