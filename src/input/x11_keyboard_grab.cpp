#include "input/x11_keyboard_grab.hpp"

#include <cstdint>

namespace vellora::input {
namespace {

// About 12 days: far enough ahead of any event just received to be later than the server's time,
// near enough that the server does not read it as a time of the month before.
constexpr std::uint32_t kAhead = 1u << 30;

}  // namespace

KeyboardGrabProbe::KeyboardGrabProbe(Display* display) : display_(display) {
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;  // never managed, should anything ever map it
  never_mapped_ = XCreateWindow(display_, DefaultRootWindow(display_), -1, -1, 1, 1, 0, 0, InputOnly, CopyFromParent,
                                CWOverrideRedirect, &attributes);
}

KeyboardGrabProbe::~KeyboardGrabProbe() {
  if (never_mapped_) XDestroyWindow(display_, never_mapped_);
}

bool KeyboardGrabProbe::grabbed_by_another(Time server_time) const {
  std::uint32_t later = static_cast<std::uint32_t>(server_time) + kAhead;
  if (later == CurrentTime) later = 1;
  const int status = XGrabKeyboard(display_, never_mapped_, False, GrabModeAsync, GrabModeAsync, later);
  if (status == GrabSuccess) {
    // Cannot happen unless another client mapped the window; give the keyboard back at once.
    XUngrabKeyboard(display_, CurrentTime);
    XFlush(display_);
    return true;
  }
  return status == AlreadyGrabbed;
}

}  // namespace vellora::input
