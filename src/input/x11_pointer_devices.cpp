#include "input/x11_pointer_devices.hpp"

#include <X11/Xatom.h>
#include <X11/extensions/XInput2.h>

namespace vellora::input {
namespace {

bool relative_x_and_y(Display* display, int device_id) {
  int count = 0;
  XIDeviceInfo* info = XIQueryDevice(display, device_id, &count);
  if (!info) return false;
  int relative = 0;
  for (int i = 0; i < info[0].num_classes; ++i) {
    const auto* valuator = reinterpret_cast<const XIValuatorClassInfo*>(info[0].classes[i]);
    if (valuator->type == XIValuatorClass && valuator->number <= 1 && valuator->mode == XIModeRelative) ++relative;
  }
  XIFreeDeviceInfo(info);
  return relative == 2;
}

// The server marks the devices through which XTest input comes. They call their axes relative, yet a
// fake absolute move (as VNC servers and software KVMs make) brings screen positions as raw values.
bool xtest_device(Display* display, int device_id) {
  const Atom property = XInternAtom(display, "XTEST Device", True);
  if (property == 0) return false;
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  const bool marked = XIGetProperty(display, device_id, property, 0, 1, False, AnyPropertyType, &type, &format, &items,
                                    &after, &data) == Success &&
                      items > 0 && format == 8 && data && data[0] != 0;
  if (data) XFree(data);
  return marked;
}

}  // namespace

bool PointerDevices::moves_by_counts(int device_id) {
  if (const auto found = known_.find(device_id); found != known_.end()) return found->second;
  const bool counts = relative_x_and_y(display_, device_id) && !xtest_device(display_, device_id);
  known_.emplace(device_id, counts);
  return counts;
}

}  // namespace vellora::input
