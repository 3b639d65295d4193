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
    : on_item_(std::move(on_item)) {
  // Without the library the menu is still built (its items keep working for the code), only no icon shows.
  if (auto loaded = load_indicator(); loaded) {
    api_ = std::make_unique<IndicatorApi>(*loaded);
    indicator_ = api_->create("app.vellora.desktop", icon_name.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
    if (!icon_dir.empty()) api_->set_icon_theme_path(indicator_, icon_dir.c_str());
    api_->set_title(indicator_, title.c_str());
  } else {
    std::fprintf(stderr, "vask: no tray icon: %s\n", loaded.error().c_str());
  }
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
  if (indicator_) {
    api_->set_menu(indicator_, GTK_MENU(menu_));
    api_->set_status(indicator_, APP_INDICATOR_STATUS_ACTIVE);
  }
}

Tray::~Tray() {
  remove();
  if (menu_) g_object_unref(menu_);
}

void Tray::remove() {
  if (!indicator_) return;
  api_->set_status(indicator_, APP_INDICATOR_STATUS_PASSIVE);
  g_object_unref(indicator_);
  indicator_ = nullptr;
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
  if (!indicator_) return fail("there is no tray icon");
  api_->set_title(indicator_, title.c_str());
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
