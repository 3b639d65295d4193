#pragma once
// The async runtime: a small pool of worker threads for asynchronous commands and background tasks.
#include <functional>
#include <memory>

namespace boost::asio {
class thread_pool;
}

namespace vellora::core {

class AsyncRuntime {
 public:
  explicit AsyncRuntime(unsigned threads = 2);
  ~AsyncRuntime();  // stops and joins the workers
  AsyncRuntime(const AsyncRuntime&) = delete;
  AsyncRuntime& operator=(const AsyncRuntime&) = delete;

  void spawn(std::function<void()> task);
  boost::asio::thread_pool& pool();  // for coroutine tasks (co_spawn on pool().get_executor())

 private:
  std::unique_ptr<boost::asio::thread_pool> pool_;
};

}  // namespace vellora::core
