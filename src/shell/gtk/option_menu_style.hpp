#pragma once
// The list a page's drop-down opens is a GTK window drawn by the web engine in this process, outside
// the page: left alone it takes the desktop theme's colours, light on a dark settings page.

namespace vellora::shell {

// Gives those lists the settings page's panel colour, line and text (GTK must be initialised).
void style_option_menus();

}  // namespace vellora::shell
