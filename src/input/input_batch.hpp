#pragma once
// Input records waiting for the avatar page, kept small however fast input comes: the page takes
// what waits in one go when it is ready, so what it cannot keep up with is merged or dropped here
// instead of queueing without end.
#include <cstddef>
#include <string>
#include <vector>

#include "input/input_event.hpp"

namespace vellora::input {

inline constexpr std::size_t kInputBatchCapacity = 64;

class InputBatch {
 public:
  explicit InputBatch(std::size_t capacity = kInputBatchCapacity) : capacity_(capacity) {}

  // Mouse motion and stick positions keep one record each with the newest place (motion adds up its
  // counts); a press or release that repeats the waiting state of the same key or button says
  // nothing new and is dropped. Past the capacity the oldest tap whose press and release both wait
  // is dropped whole, so the page never misses the release of a press it was given. What is left
  // then is at most a release and a press per key or button, however many records came. A reset
  // takes the place of everything waiting before it.
  void add(InputEvent event);

  // Everything waiting, oldest first; the batch is empty afterwards.
  std::vector<InputEvent> take();

  bool empty() const { return records_.empty(); }
  std::size_t size() const { return records_.size(); }

 private:
  bool drop_oldest_tap();

  std::size_t capacity_;
  std::vector<InputEvent> records_;
};

// The payload of "vask://input" for records taken together: one record as its object, more as an array.
std::string input_payload(const std::vector<InputEvent>& records);

}  // namespace vellora::input
