#pragma once
// The async runtime: a small pool of worker threads for the coroutine tasks (MCP server, chat, live
// events), and workers of their own for blocking tasks (the asynchronous commands' bodies), so that a
// long download or a large file never holds up the coroutine tasks.
#include <functional>
#include <memory>

namespace boost::asio {
class thread_pool;
}

namespace vellora::core {

class AsyncRuntime {
 public:
  explicit AsyncRuntime(unsigned threads = 2, unsigned blocking_threads = 4);
  ~AsyncRuntime();  // stops and joins the workers
  AsyncRuntime(const AsyncRuntime&) = delete;
  AsyncRuntime& operator=(const AsyncRuntime&) = delete;

  void spawn(std::function<void()> task);  // a blocking task, on the blocking workers
  boost::asio::thread_pool& pool();  // for coroutine tasks (co_spawn on pool().get_executor())

 private:
  std::unique_ptr<boost::asio::thread_pool> pool_;
  std::unique_ptr<boost::asio::thread_pool> blocking_;
};

}  // namespace vellora::core
