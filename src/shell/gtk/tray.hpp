#pragma once
// The tray icon with its menu (Ayatana AppIndicator). Without a tray host the icon is simply not shown.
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
  void remove();  // takes the icon off the tray (clean-up before exit)

  struct IndicatorApi;

 private:
  static void on_activate(GtkMenuItem* item, gpointer self);

  std::unique_ptr<IndicatorApi> api_;
  AppIndicator* indicator_ = nullptr;
  GtkWidget* menu_ = nullptr;
  std::map<std::string, GtkWidget*> items_;
  std::function<void(const std::string&)> on_item_;
  bool updating_ = false;  // set while the code changes a check mark, which GTK reports as an activation
};

}  // namespace vellora::shell
