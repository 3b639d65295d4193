#pragma once
// The tray icon with its menu (Ayatana AppIndicator). Without a tray host the icon is simply not shown.
//
// The icon is registered with the desktop's tray host (the StatusNotifierWatcher on the session bus)
// once the bus connection is up and the host's presence is known, and the registration is checked
// each time a host appears: an icon that the host has not taken a few seconds later is made anew.
// AppIndicator alone may miss a host that answers before its own bus connection is ready, and never
// tries again after a refused registration.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "common/expected.hpp"
#include "shell/shell.hpp"

typedef struct _AppIndicator AppIndicator;

namespace vellora::shell {

class Tray {
 public:
  Tray(const std::string& icon_dir, const std::string& icon_name, const std::string& title,
       const std::vector<TrayMenuItem>& items, std::function<void(const std::string&)> on_item);
  ~Tray();
  Tray(const Tray&) = delete;
  Tray& operator=(const Tray&) = delete;

  Expected<void> set_label(const std::string& id, const std::string& label);
  Expected<void> set_checked(const std::string& id, bool checked);
  Expected<void> set_title(const std::string& title);
  void remove();  // takes the icon off the tray for good (clean-up before exit)

  struct IndicatorApi;

 private:
  static void on_activate(GtkMenuItem* item, gpointer self);
  static void on_host_appeared(GDBusConnection*, const gchar*, const gchar*, gpointer self);
  static void on_host_vanished(GDBusConnection*, const gchar*, gpointer self);
  static void on_connection_changed(AppIndicator* indicator, gboolean connected, gpointer self);
  static gboolean on_registration_due(gpointer self);
  void show_icon();  // a new icon, registered anew
  void drop_icon();
  void expect_registration();

  std::unique_ptr<IndicatorApi> api_;
  std::string icon_dir_;
  std::string icon_name_;
  std::string title_;
  AppIndicator* indicator_ = nullptr;
  bool registered_ = false;  // the host has taken the current icon
  int attempts_ = 0;         // icons made since the host last appeared
  guint host_watch_ = 0;
  guint registration_check_ = 0;
  GtkWidget* menu_ = nullptr;
  std::map<std::string, GtkWidget*> items_;
  std::function<void(const std::string&)> on_item_;
  bool updating_ = false;  // set while the code changes a check mark, which GTK reports as an activation
};

}  // namespace vellora::shell
