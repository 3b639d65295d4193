#include "shell/gtk/tray.hpp"

#include <libayatana-appindicator/app-indicator.h>

#include <cstdio>

#include "common/runtime_library.hpp"

namespace vellora::shell {

// The AppIndicator functions, opened when the tray is built rather than at program load (see
// common/runtime_library.hpp).
struct Tray::IndicatorApi {
  decltype(&app_indicator_new) create = nullptr;
  decltype(&app_indicator_set_icon_theme_path) set_icon_theme_path = nullptr;
  decltype(&app_indicator_set_title) set_title = nullptr;
  decltype(&app_indicator_set_menu) set_menu = nullptr;
  decltype(&app_indicator_set_status) set_status = nullptr;
};

namespace {

constexpr const char* kTrayHost = "org.kde.StatusNotifierWatcher";
constexpr guint kRegistrationWaitMs = 3000;  // a host takes an icon within milliseconds
constexpr int kMaxAttempts = 5;             // icons made for one appearance of the host

Expected<Tray::IndicatorApi> load_indicator() {
  return RuntimeLibrary::load<Tray::IndicatorApi>(
      "libayatana-appindicator3.so.1", [](RuntimeLibrary& library, Tray::IndicatorApi& api) {
        library.bind(api.create, "app_indicator_new");
        library.bind(api.set_icon_theme_path, "app_indicator_set_icon_theme_path");
        library.bind(api.set_title, "app_indicator_set_title");
        library.bind(api.set_menu, "app_indicator_set_menu");
        library.bind(api.set_status, "app_indicator_set_status");
      });
}

}  // namespace

Tray::Tray(const std::string& icon_dir, const std::string& icon_name, const std::string& title,
           const std::vector<TrayMenuItem>& items, std::function<void(const std::string&)> on_item)
    : icon_dir_(icon_dir), icon_name_(icon_name), title_(title), on_item_(std::move(on_item)) {
  menu_ = gtk_menu_new();
  g_object_ref_sink(menu_);
  for (const auto& item : items) {
    if (item.separator_before) gtk_menu_shell_append(GTK_MENU_SHELL(menu_), gtk_separator_menu_item_new());
    GtkWidget* widget = item.checkable ? gtk_check_menu_item_new_with_label(item.label.c_str())
                                       : gtk_menu_item_new_with_label(item.label.c_str());
    if (item.checkable) gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), item.checked);
    g_object_set_data_full(G_OBJECT(widget), "vellora-id", g_strdup(item.id.c_str()), g_free);
    g_signal_connect(widget, "activate", G_CALLBACK(on_activate), this);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu_), widget);
    items_[item.id] = widget;
  }
  gtk_widget_show_all(menu_);
  // Without the library the menu is still built (its items keep working for the code), only no icon shows.
  auto loaded = load_indicator();
  if (!loaded) {
    std::fprintf(stderr, "vask: no tray icon: %s\n", loaded.error().c_str());
    return;
  }
  api_ = std::make_unique<IndicatorApi>(*loaded);
  // The first answer (the host is there, or not) comes once the session bus is connected; the icon
  // is made then. Without a host it is made all the same: AppIndicator then shows it in an older
  // system tray, and registers it when a host starts.
  host_watch_ = g_bus_watch_name(G_BUS_TYPE_SESSION, kTrayHost, G_BUS_NAME_WATCHER_FLAGS_NONE, on_host_appeared,
                                 on_host_vanished, this, nullptr);
}

Tray::~Tray() {
  remove();
  if (menu_) g_object_unref(menu_);
}

void Tray::remove() {
  if (host_watch_) g_bus_unwatch_name(host_watch_);
  host_watch_ = 0;
  if (registration_check_) g_source_remove(registration_check_);
  registration_check_ = 0;
  drop_icon();
}

void Tray::drop_icon() {
  if (!indicator_) return;
  g_signal_handlers_disconnect_by_data(indicator_, this);
  api_->set_status(indicator_, APP_INDICATOR_STATUS_PASSIVE);
  g_object_unref(indicator_);
  indicator_ = nullptr;
  registered_ = false;
}

void Tray::show_icon() {
  drop_icon();  // the old icon leaves the bus before the new one takes its place
  indicator_ = api_->create("app.vellora.desktop", icon_name_.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
#ifndef VELLORA_SANITIZED
  if (!icon_dir_.empty()) api_->set_icon_theme_path(indicator_, icon_dir_.c_str());
#else
  // Without a tray host, AppIndicator's fallback looks our icon folder up in GTK's search path and
  // reads past the end of that list; plain malloc leaves a harmless word there, AddressSanitizer's
  // heap an unmapped page. A sanitized build shows the theme's icon instead; the tray works the same.
#endif
  api_->set_title(indicator_, title_.c_str());
  g_signal_connect(indicator_, APP_INDICATOR_SIGNAL_CONNECTION_CHANGED, G_CALLBACK(on_connection_changed), this);
  api_->set_menu(indicator_, GTK_MENU(menu_));
  api_->set_status(indicator_, APP_INDICATOR_STATUS_ACTIVE);
}

void Tray::expect_registration() {
  if (registration_check_) g_source_remove(registration_check_);
  registration_check_ = g_timeout_add(kRegistrationWaitMs, on_registration_due, this);
}

void Tray::on_host_appeared(GDBusConnection*, const gchar*, const gchar*, gpointer self) {
  auto* tray = static_cast<Tray*>(self);
  if (!tray->indicator_) tray->show_icon();
  tray->attempts_ = 1;
  if (!tray->registered_) tray->expect_registration();
}

void Tray::on_host_vanished(GDBusConnection*, const gchar*, gpointer self) {
  auto* tray = static_cast<Tray*>(self);
  if (!tray->indicator_) tray->show_icon();
  if (tray->registration_check_) g_source_remove(tray->registration_check_);
  tray->registration_check_ = 0;
  tray->registered_ = false;
}

void Tray::on_connection_changed(AppIndicator*, gboolean connected, gpointer self) {
  static_cast<Tray*>(self)->registered_ = connected;
}

gboolean Tray::on_registration_due(gpointer self) {
  auto* tray = static_cast<Tray*>(self);
  if (tray->registered_) {
    tray->registration_check_ = 0;
    return G_SOURCE_REMOVE;
  }
  if (tray->attempts_ >= kMaxAttempts) {
    std::fprintf(stderr, "vask: the tray did not take the icon\n");
    tray->registration_check_ = 0;
    return G_SOURCE_REMOVE;
  }
  ++tray->attempts_;
  tray->show_icon();
  return G_SOURCE_CONTINUE;
}

void Tray::on_activate(GtkMenuItem* item, gpointer self) {
  auto* tray = static_cast<Tray*>(self);
  if (tray->updating_ || !tray->on_item_) return;
  const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "vellora-id"));
  if (id) tray->on_item_(id);
}

Expected<void> Tray::set_label(const std::string& id, const std::string& label) {
  auto it = items_.find(id);
  if (it == items_.end()) return fail("no tray item \"" + id + "\"");
  gtk_menu_item_set_label(GTK_MENU_ITEM(it->second), label.c_str());
  return {};
}

Expected<void> Tray::set_title(const std::string& title) {
  if (!api_) return fail("there is no tray icon");
  title_ = title;
  if (indicator_) api_->set_title(indicator_, title.c_str());
  return {};
}

Expected<void> Tray::set_checked(const std::string& id, bool checked) {
  auto it = items_.find(id);
  if (it == items_.end() || !GTK_IS_CHECK_MENU_ITEM(it->second)) return fail("no tray check item \"" + id + "\"");
  updating_ = true;
  gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(it->second), checked);
  updating_ = false;
  return {};
}

}  // namespace vellora::shell
