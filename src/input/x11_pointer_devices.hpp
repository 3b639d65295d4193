#pragma once
// What each pointing device's motion values mean, asked once per device.
#include <X11/Xlib.h>

#include <unordered_map>

namespace vellora::input {

class PointerDevices {
 public:
  explicit PointerDevices(Display* display) : display_(display) {}

  // Whether the device's x and y values are counts (a mouse, a touchpad) rather than places (a
  // tablet, a touch screen, XTest). Asks the server the first time a device is named.
  bool moves_by_counts(int device_id);
  // A device came, went or changed its axes (numbers are used again for new devices).
  void forget() { known_.clear(); }

 private:
  Display* display_;
  std::unordered_map<int, bool> known_;
};

}  // namespace vellora::input
