#pragma once
// The async runtime: a small pool of worker threads for the coroutine tasks (MCP server, chat, live
// events); workers of their own for blocking local tasks (settings, character files, windows, quit);
// and a bounded lane for the work that waits on the maker's service (catalogue, pictures, account,
// library sync, updates). A long download or a slow server therefore holds up neither the coroutine
// tasks nor the local commands, and a flood of network requests is refused instead of piling up.
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>

namespace boost::asio {
class thread_pool;
}

namespace vellora::core {

// A fixed number of threads and a bounded queue of tasks waiting for one.
struct LaneSize {
  unsigned threads = 4;
  std::size_t queue = 32;
};

class AsyncRuntime {
 public:
  explicit AsyncRuntime(unsigned threads = 2, unsigned blocking_threads = 4, LaneSize network = {});
  ~AsyncRuntime();  // stops and joins the workers
  AsyncRuntime(const AsyncRuntime&) = delete;
  AsyncRuntime& operator=(const AsyncRuntime&) = delete;

  void spawn(std::function<void()> task);  // a blocking local task, on the blocking workers
  // A task that waits on the network, on the network lane. False, with the task dropped unrun, when
  // the lane's threads are busy and its queue is full.
  [[nodiscard]] bool spawn_network(std::function<void()> task);
  boost::asio::thread_pool& pool();  // for coroutine tasks (co_spawn on pool().get_executor())

 private:
  std::unique_ptr<boost::asio::thread_pool> pool_;
  std::unique_ptr<boost::asio::thread_pool> blocking_;
  std::unique_ptr<boost::asio::thread_pool> network_;
  std::size_t network_limit_;  // running and waiting tasks together
  // Shared with the tasks: the last one may outlive the runtime (see stop_and_join).
  std::shared_ptr<std::atomic<std::size_t>> network_admitted_;
};

// The answer to a network command that the full lane refused.
inline constexpr const char* kNetworkBusy = "Too many requests to the Vellora server are waiting. Try again in a moment.";

}  // namespace vellora::core
