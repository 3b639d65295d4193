#include "input/avatar_feed.hpp"

#include "input/emit.hpp"
#include "shell/shell.hpp"

namespace vellora::input {

void AvatarFeed::push(InputEvent record) {
  {
    std::lock_guard lock(mutex_);
    waiting_.add(std::move(record));
    if (sending_) return;  // goes with the next batch
    sending_ = true;
  }
  shell_.post([self = shared_from_this()] { self->send_waiting(); });
}

void AvatarFeed::send_waiting() {
  std::vector<InputEvent> batch;
  {
    std::lock_guard lock(mutex_);
    batch = waiting_.take();
    if (batch.empty()) {
      sending_ = false;
      return;
    }
  }
  shell_.emit_to_then(kAvatarWindow, kInputEventName, input_payload(batch),
                      [self = shared_from_this()] { self->send_waiting(); });
}

}  // namespace vellora::input
