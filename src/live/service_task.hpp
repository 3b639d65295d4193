#pragma once
// The handle of one running service task (Twitch chat, YouTube chat, the MCP server).
// Cancelling is a request: it never waits; the task stops at its next suspension point.
// Dropping a handle detaches the task, it does not cancel it.
#include <atomic>
#include <functional>
#include <memory>

namespace vellora::live {

class ServiceTaskHandle {
 public:
  ServiceTaskHandle() = default;  // no task
  // request_cancel is called at most once, from any thread, and must not block.
  explicit ServiceTaskHandle(std::function<void()> request_cancel);

  bool valid() const { return state_ != nullptr; }
  void cancel() const;                // idempotent
  bool cancel_requested() const;      // false for an empty handle
  bool finished() const;              // the task ended (by itself or by cancellation)
  void mark_finished() const;         // called by the task's completion

 private:
  struct State {
    std::function<void()> request_cancel;
    std::atomic<bool> cancelled{false};
    std::atomic<bool> finished{false};
  };
  std::shared_ptr<State> state_;
};

// A handle for a task that is never run (the default when no real task is wired in).
ServiceTaskHandle inert_service_task();

}  // namespace vellora::live
