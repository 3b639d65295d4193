#include "core/runtime.hpp"

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>

#include <thread>

namespace vellora::core {
namespace {

void stop_and_join(std::unique_ptr<boost::asio::thread_pool>& pool) {
  pool->stop();
  // The last owner may let go on one of the workers (a finished task held it); a thread cannot join
  // its own pool, so a thread of its own joins and frees the stopped pool once this task returns.
  if (pool->get_executor().running_in_this_thread()) {
    std::thread([stopped = std::move(pool)] { stopped->join(); }).detach();
    return;
  }
  pool->join();
}

// Gives the task's place in the lane back once it has run (or was dropped unrun at shut-down).
class Admission {
 public:
  explicit Admission(std::shared_ptr<std::atomic<std::size_t>> admitted) : admitted_(std::move(admitted)) {}
  Admission(Admission&& other) noexcept = default;
  Admission& operator=(Admission&&) = delete;
  ~Admission() {
    if (admitted_) admitted_->fetch_sub(1);
  }

 private:
  std::shared_ptr<std::atomic<std::size_t>> admitted_;
};

}  // namespace

AsyncRuntime::AsyncRuntime(unsigned threads, unsigned blocking_threads, LaneSize network)
    : pool_(std::make_unique<boost::asio::thread_pool>(threads)),
      blocking_(std::make_unique<boost::asio::thread_pool>(blocking_threads)),
      network_(std::make_unique<boost::asio::thread_pool>(network.threads)),
      network_limit_(network.threads + network.queue),
      network_admitted_(std::make_shared<std::atomic<std::size_t>>(0)) {}

AsyncRuntime::~AsyncRuntime() {
  stop_and_join(network_);
  stop_and_join(blocking_);
  stop_and_join(pool_);
}

void AsyncRuntime::spawn(std::function<void()> task) { boost::asio::post(*blocking_, std::move(task)); }

bool AsyncRuntime::spawn_network(std::function<void()> task) {
  std::size_t admitted = network_admitted_->load();
  do {
    if (admitted >= network_limit_) return false;
  } while (!network_admitted_->compare_exchange_weak(admitted, admitted + 1));
  boost::asio::post(*network_, [place = Admission(network_admitted_), task = std::move(task)] { task(); });
  return true;
}

boost::asio::thread_pool& AsyncRuntime::pool() { return *pool_; }

}  // namespace vellora::core
