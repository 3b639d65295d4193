#include "shell/gtk/work_area_fit.hpp"

#include <algorithm>
#include <memory>

namespace vellora::shell {
namespace {

struct Size {
  int width;
  int height;
};

// The inner size asked for, or less where the frame (inner size plus `decoration`) would not fit the
// work area, but never below `minimum`. Logical pixels.
Size fit_inner_size(Size wanted, Size decoration, Size work_area, Size minimum) {
  return {std::max(minimum.width, std::min(wanted.width, work_area.width - decoration.width)),
          std::max(minimum.height, std::min(wanted.height, work_area.height - decoration.height))};
}

struct Fitting {
  int min_width = 0;
  int min_height = 0;
  bool framed = false;  // the frame's size was known at a fit: nothing more to wait for
};

// Fits the window; whether the frame's size was known (larger than the window: a title bar at least).
bool fit(GtkWindow* window, const Fitting& fitting) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  if (!gdk || !gtk_widget_get_mapped(GTK_WIDGET(window))) return false;
  GdkMonitor* monitor = gdk_display_get_monitor_at_window(gdk_window_get_display(gdk), gdk);
  if (!monitor) return false;
  GdkRectangle work, frame;
  gdk_monitor_get_workarea(monitor, &work);
  gdk_window_get_frame_extents(gdk, &frame);
  const int inner_width = gdk_window_get_width(gdk), inner_height = gdk_window_get_height(gdk);
  const Size decoration{std::max(0, frame.width - inner_width), std::max(0, frame.height - inner_height)};
  const bool framed = decoration.height > 0;
  const bool inside = frame.x >= work.x && frame.y >= work.y && frame.x + frame.width <= work.x + work.width &&
                      frame.y + frame.height <= work.y + work.height;
  if (inside) return framed;
  const Size size = fit_inner_size({inner_width, inner_height}, decoration, {work.width, work.height},
                                         {fitting.min_width, fitting.min_height});
  // Centred; a window taller than the work area keeps its title bar in it.
  const int x = work.x + std::max(0, (work.width - size.width - decoration.width) / 2);
  const int y = work.y + std::max(0, (work.height - size.height - decoration.height) / 2);
  gtk_window_resize(window, size.width, size.height);
  gtk_window_move(window, x, y);  // the frame's top-left corner (north-west gravity)
  return framed;
}

gboolean on_map(GtkWidget* widget, GdkEvent*, gpointer data) {
  auto* fitting = static_cast<Fitting*>(data);
  fitting->framed = fit(GTK_WINDOW(widget), *fitting);
  return FALSE;
}

// The window manager frames the window as it maps it, or tells the frame's size a little later.
gboolean on_property(GtkWidget* widget, GdkEventProperty* event, gpointer data) {
  auto* fitting = static_cast<Fitting*>(data);
  if (fitting->framed || event->atom != gdk_atom_intern_static_string("_NET_FRAME_EXTENTS")) return FALSE;
  fitting->framed = fit(GTK_WINDOW(widget), *fitting);
  return FALSE;
}

}  // namespace

void keep_inside_work_area(GtkWindow* window, int min_width, int min_height) {
  auto fitting = std::make_unique<Fitting>(Fitting{min_width, min_height, false});
  Fitting* state = fitting.get();
  g_object_set_data_full(G_OBJECT(window), "vellora-work-area-fit", fitting.release(),
                         [](gpointer data) { std::unique_ptr<Fitting>(static_cast<Fitting*>(data)); });
  gtk_widget_add_events(GTK_WIDGET(window), GDK_PROPERTY_CHANGE_MASK | GDK_STRUCTURE_MASK);
  g_signal_connect(window, "map-event", G_CALLBACK(on_map), state);
  g_signal_connect(window, "property-notify-event", G_CALLBACK(on_property), state);
}

}  // namespace vellora::shell
