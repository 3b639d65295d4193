#include "core/runtime.hpp"

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>

namespace vellora::core {

AsyncRuntime::AsyncRuntime(unsigned threads) : pool_(std::make_unique<boost::asio::thread_pool>(threads)) {}

AsyncRuntime::~AsyncRuntime() {
  pool_->stop();
  pool_->join();
}

void AsyncRuntime::spawn(std::function<void()> task) { boost::asio::post(*pool_, std::move(task)); }

boost::asio::thread_pool& AsyncRuntime::pool() { return *pool_; }

}  // namespace vellora::core
