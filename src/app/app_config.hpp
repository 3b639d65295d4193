#pragma once
// The application's compiled-in configuration: identity, the avatar window, the web-view arguments,
// and the updater's public key. Nothing here changes while the application runs.
#include <string_view>

#include "shell/shell.hpp"

namespace vellora::app {

inline constexpr std::string_view PRODUCT_NAME = "Vellora";
inline constexpr std::string_view VERSION = "0.7.5";
inline constexpr std::string_view IDENTIFIER = "app.vellora.desktop";

struct SemanticVersion {
  int major = 0, minor = 0, patch = 0;
};
inline constexpr SemanticVersion PROGRAM_VERSION{0, 7, 5};

struct ProgramInfo {
  std::string_view name;
  SemanticVersion version;
  std::string_view authors;
  std::string_view description;
  std::string_view code_name;
};
inline constexpr ProgramInfo PROGRAM_INFO{PRODUCT_NAME, PROGRAM_VERSION, "Vellora",
                                          "An animated character for live streams", "vask"};

// The browser-argument string of every web view. WebKitGTK takes no such string: the shell's one
// web-view profile gives these switches their meaning (media granted to our pages, autoplay without
// a gesture, no background throttling). Kept as text for the record and the window definitions.
inline constexpr std::string_view WEBVIEW_BROWSER_ARGS =
    "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection,CalculateNativeWinOcclusion "
    "--use-fake-ui-for-media-stream --autoplay-policy=no-user-gesture-required "
    "--disable-background-timer-throttling --disable-renderer-backgrounding "
    "--disable-backgrounding-occluded-windows";

// Base64 of the two-line minisign public-key text (comment line, then "Ed" + key id + Ed25519 key).
// The matching secret key is kept outside the repository (packaging/make-updater-key.py).
inline constexpr std::string_view UPDATER_PUBLIC_KEY =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXk6IENCM0NDM0E5RDZCREQxQkMKUldTODBiM1dxY004eXg0alVUWGNCaFRGTm9aZ1I0eHpxcFRqN3FkS01HQ0hETVBsdXk2cFZjVkcK";

// The one window the application opens by itself at start.
shell::WindowDefinition avatar_window_definition();

// The tracker page's window: hidden, not in the taskbar, with the avatar window's web-view arguments.
// The application core opens it while tracking is on.
shell::WindowDefinition tracker_window_definition();

}  // namespace vellora::app
