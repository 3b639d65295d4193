/*
 * Copies of a handle share one State. cancel() flips an atomic flag, so request_cancel runs at
 * most once across threads; the task reports its own end.
 */
#include "live/service_task.hpp"

namespace vellora::live {

ServiceTaskHandle::ServiceTaskHandle(std::function<void()> request_cancel) : state_(std::make_shared<State>()) {
  state_->request_cancel = std::move(request_cancel);
}

void ServiceTaskHandle::cancel() const {
  // exchange returns the old flag, so a repeated or concurrent cancel returns early; an empty
  // handle does nothing.
  if (!state_ || state_->cancelled.exchange(true)) return;
  if (state_->request_cancel) state_->request_cancel();
}

bool ServiceTaskHandle::cancel_requested() const { return state_ && state_->cancelled.load(); }
bool ServiceTaskHandle::finished() const { return state_ && state_->finished.load(); }
void ServiceTaskHandle::mark_finished() const {
  if (state_) state_->finished.store(true);
}

// request_cancel is empty and nothing marks it finished.
ServiceTaskHandle inert_service_task() { return ServiceTaskHandle(std::function<void()>{}); }

}  // namespace vellora::live
