#include "core/runtime.hpp"

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>

namespace vellora::core {
namespace {

void stop_and_join(std::unique_ptr<boost::asio::thread_pool>& pool) {
  pool->stop();
  // The last owner may let go on one of the workers (a finished task held it); a thread cannot join
  // its own pool, so the stopped pool is left to end with the process.
  if (pool->get_executor().running_in_this_thread()) {
    (void)pool.release();
    return;
  }
  pool->join();
}

}  // namespace

AsyncRuntime::AsyncRuntime(unsigned threads, unsigned blocking_threads)
    : pool_(std::make_unique<boost::asio::thread_pool>(threads)),
      blocking_(std::make_unique<boost::asio::thread_pool>(blocking_threads)) {}

AsyncRuntime::~AsyncRuntime() {
  stop_and_join(blocking_);
  stop_and_join(pool_);
}

void AsyncRuntime::spawn(std::function<void()> task) { boost::asio::post(*blocking_, std::move(task)); }

boost::asio::thread_pool& AsyncRuntime::pool() { return *pool_; }

}  // namespace vellora::core
