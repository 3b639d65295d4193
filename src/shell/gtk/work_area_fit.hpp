#pragma once
// Keeps a decorated window's frame, title bar included, inside the work area of its monitor. Only the
// window manager knows the frame's size, and only once it has framed the window: so the window is
// fitted when it is first shown and again when the frame's size arrives. A window that does not fit
// shrinks (never below its minimum size) and is centred; one that fits is left where it is.
#include <gtk/gtk.h>

namespace vellora::shell {

// Main thread, before the window is shown.
void keep_inside_work_area(GtkWindow* window, int min_width, int min_height);

}  // namespace vellora::shell
