#pragma once
// Carries capture records to the avatar page at the page's own pace: one batch at a time, the next
// only once the page has taken the last, everything that came meanwhile merged into it (InputBatch).
// So a flood of input costs the main loop one small task per batch the page takes, and what the
// page cannot keep up with is merged or dropped instead of queueing in the main loop or the page.
#include <memory>
#include <mutex>

#include "input/input_batch.hpp"

namespace vellora::shell {
class Shell;
}

namespace vellora::input {

class AvatarFeed : public std::enable_shared_from_this<AvatarFeed> {
 public:
  explicit AvatarFeed(shell::Shell& shell) : shell_(shell) {}

  // Any thread; never waits for the main thread.
  void push(InputEvent record);

 private:
  void send_waiting();  // main thread

  shell::Shell& shell_;
  std::mutex mutex_;  // held only to add to or take the batch
  InputBatch waiting_;
  bool sending_ = false;  // a send is posted, or a batch is with the page
};

}  // namespace vellora::input
