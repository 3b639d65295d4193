#pragma once
// The tray icon's menu: settings, click-through, pause input, quit; its labels follow the UI
// language.
#include <string>
#include <string_view>

#include "common/expected.hpp"
#include "core/core_state.hpp"

namespace vellora::core {

struct TrayLabels {
  std::string settings, click_through, pause, quit;
};

// Vietnamese exactly for "vi", English for every other text.
const TrayLabels& tray_labels_for(std::string_view language);

// Builds the items (click-through checked from "clickThrough", pause unchecked), stores them in the
// core state and creates the icon "main". Main thread; an error stops the set-up.
Expected<void> build_tray(Core& core);

// The menu's event handler (main thread); the clicked check item has already flipped its mark.
void on_tray_menu(Core& core, const std::string& id);

// Relabels the four items when they exist.
void set_ui_language(Core& core, std::string_view language);

}  // namespace vellora::core
