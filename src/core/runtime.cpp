#include "core/runtime.hpp"

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>

namespace vellora::core {

AsyncRuntime::AsyncRuntime(unsigned threads) : pool_(std::make_unique<boost::asio::thread_pool>(threads)) {}

AsyncRuntime::~AsyncRuntime() {
  pool_->stop();
  // The last owner may let go on one of the workers (a finished task held it); a thread cannot join
  // its own pool, so the stopped pool is left to end with the process.
  if (pool_->get_executor().running_in_this_thread()) {
    (void)pool_.release();
    return;
  }
  pool_->join();
}

void AsyncRuntime::spawn(std::function<void()> task) { boost::asio::post(*pool_, std::move(task)); }

boost::asio::thread_pool& AsyncRuntime::pool() { return *pool_; }

}  // namespace vellora::core
