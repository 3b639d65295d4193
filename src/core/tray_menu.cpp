/*
 * Builds the tray menu from the settings, answers its clicks and relabels it when the UI language
 * changes. build_tray reads the click-through flag and the language through the settings store's
 * lock, picks the labels and creates the tray. It also records two things in the core state: a
 * CheckItem mirror of the click-through mark and the item ids. It must run before set_ui_language
 * has any effect. Clicks reach on_tray_menu, which dispatches on literal id strings.
 */
#include "core/tray_menu.hpp"

#include "common/input_paused.hpp"
#include "core/settings_store.hpp"
#include "core/window_settings.hpp"
#include "input/input_event.hpp"

namespace vellora::core {
namespace {

// A missing or non-string "language" gives "vi", so a config without one gets the Vietnamese
// labels.
std::string setting_language(const Json& settings) {
  auto found = settings.find("language");
  return found != settings.end() && found->is_string() ? found->get<std::string>() : "vi";
}

}  // namespace

// Both label sets are built on the first call and live until exit, so callers may keep the
// returned reference.
const TrayLabels& tray_labels_for(std::string_view language) {
  static const TrayLabels english{"Settings\u2026", "Click-through", "Pause input", "Quit Vellora"};
  static const TrayLabels vietnamese{"C\u00e0i \u0111\u1eb7t\u2026", "B\u1ea5m xuy\u00ean qua nh\u00e2n v\u1eadt",
                                     "T\u1ea1m d\u1eebng \u0111\u1ecdc thao t\u00e1c", "Tho\u00e1t Vellora"};
  // "vi-VN" or "VI" get the English set.
  return language == "vi" ? vietnamese : english;
}

Expected<void> build_tray(Core& core) {
  const bool click_through = core.settings.with([](Settings& s) { return setting_click_through(s.values); });
  const std::string language = core.settings.with([](Settings& s) { return setting_language(s.values); });
  const TrayLabels& labels = tray_labels_for(language);
  const TrayMenuItems ids;

  std::vector<shell::TrayMenuItem> items = {
      {ids.settings, labels.settings, false, false, false},
      {ids.click_through, labels.click_through, true, click_through, true},
      {ids.pause, labels.pause, true, false, false},
      {ids.quit, labels.quit, false, false, true},
  };
  // This mirror lets on_tray_menu and apply_window_settings know the mark without asking the
  // shell.
  core.click_through_item.set(CheckItem{ids.click_through, click_through});
  // set_ui_language relabels only through these stored ids; before this line it does nothing.
  core.tray_items.set(ids);
  // The handler captures core by reference, so Core must outlive the tray.
  return core.shell.create_tray("vellora", "Vellora", std::move(items),
                                [&core](const std::string& id) { on_tray_menu(core, id); });
}

void on_tray_menu(Core& core, const std::string& id) {
  if (id == "quit") {
    core.shell.request_exit(0);
  } else if (id == "pause") {
    // The item's mark and INPUT_PAUSED always agree, so the flipped mark is the opposite of the flag.
    const bool paused = !INPUT_PAUSED.load();
    // Each click flips the flag, so pausing and resuming alternate.
    INPUT_PAUSED.store(paused);
    // A reset event stamped with the current Unix milliseconds goes out on every toggle, pause and
    // resume alike.
    core.neighbours->emit_input_event(core.shell, input::ResetEvent{input::unix_millis_now()});
  } else if (id == "settings") {
    core.neighbours->open_settings_window(core.shell);
  } else if (id == "click_through") {
    // The menu has flipped the mark; the mirror follows it until the next apply_settings.
    const bool checked = core.click_through_item.with([](std::optional<CheckItem>& item) {
      // With no mirror recorded (build_tray not yet run), the setting is written as false.
      if (!item) return false;
      item->checked = !item->checked;
      return item->checked;
    });
    // Only the clickThrough member is sent; the other settings are left to the patch.
    patch_settings(core, Json{{"clickThrough", checked}});  // a failure leaves the mark flipped
  }
}

void set_ui_language(Core& core, std::string_view language) {
  const TrayLabels& labels = tray_labels_for(language);
  // The relabelling runs under the tray_items lock, so it cannot interleave with build_tray
  // storing the ids.
  core.tray_items.with([&](std::optional<TrayMenuItems>& items) {
    if (!items) return;
    core.shell.set_tray_item_label(items->settings, labels.settings);
    core.shell.set_tray_item_label(items->click_through, labels.click_through);
    core.shell.set_tray_item_label(items->pause, labels.pause);
    core.shell.set_tray_item_label(items->quit, labels.quit);
  });
}

}  // namespace vellora::core
