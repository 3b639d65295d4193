#include "shell/gtk/option_menu_style.hpp"

#include <gtk/gtk.h>

#include <memory>

namespace vellora::shell {
namespace {

// The web engine's option list: a popup window holding a framed scrolled window around a tree
// view; no other window of ours holds a scrolled window directly. The tree view draws its rows
// through nodes of its own below it, hence the second selector of each pair. The colours are the
// settings page's (ui/src/settings/settings.css): panel, line, text, muted, accent and accent ink.
constexpr const char* kOptionMenuCss = R"css(
window.background > scrolledwindow.frame { background-color: #1c1f28; border: 1px solid #2e3340; }
window.background > scrolledwindow.frame > treeview.view,
window.background > scrolledwindow.frame > treeview.view treeview { background-color: #1c1f28; color: #e8eaf0; }
window.background > scrolledwindow.frame > treeview.view:selected,
window.background > scrolledwindow.frame > treeview.view treeview:selected { background-color: #ff7a59; color: #1a0f0b; }
window.background > scrolledwindow.frame > treeview.view treeview:disabled { color: #9097a8; }
)css";

}  // namespace

void style_option_menus() {
  GdkScreen* screen = gdk_screen_get_default();
  if (!screen) return;
  std::unique_ptr<GtkCssProvider, decltype(&g_object_unref)> provider(gtk_css_provider_new(), &g_object_unref);
  if (!gtk_css_provider_load_from_data(provider.get(), kOptionMenuCss, -1, nullptr)) return;
  // The screen keeps its own reference.
  gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(provider.get()),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

}  // namespace vellora::shell
