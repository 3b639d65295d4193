#include "input/key_names.hpp"

#include <array>

namespace vellora::input {
namespace {

constexpr NamedKey plain(std::uint16_t code, std::string_view name) { return {{code, false}, name}; }
constexpr NamedKey e0(std::uint16_t code, std::string_view name) { return {{code, true}, name}; }

constexpr std::array kNamedKeys{
    plain(0x01, "Escape"),
    plain(0x02, "Digit1"), plain(0x03, "Digit2"), plain(0x04, "Digit3"), plain(0x05, "Digit4"),
    plain(0x06, "Digit5"), plain(0x07, "Digit6"), plain(0x08, "Digit7"), plain(0x09, "Digit8"),
    plain(0x0A, "Digit9"), plain(0x0B, "Digit0"),
    plain(0x0C, "Minus"), plain(0x0D, "Equal"), plain(0x0E, "Backspace"), plain(0x0F, "Tab"),
    plain(0x10, "KeyQ"), plain(0x11, "KeyW"), plain(0x12, "KeyE"), plain(0x13, "KeyR"), plain(0x14, "KeyT"),
    plain(0x15, "KeyY"), plain(0x16, "KeyU"), plain(0x17, "KeyI"), plain(0x18, "KeyO"), plain(0x19, "KeyP"),
    plain(0x1A, "BracketLeft"), plain(0x1B, "BracketRight"), plain(0x1C, "Enter"), plain(0x1D, "ControlLeft"),
    plain(0x1E, "KeyA"), plain(0x1F, "KeyS"), plain(0x20, "KeyD"), plain(0x21, "KeyF"), plain(0x22, "KeyG"),
    plain(0x23, "KeyH"), plain(0x24, "KeyJ"), plain(0x25, "KeyK"), plain(0x26, "KeyL"),
    plain(0x27, "Semicolon"), plain(0x28, "Quote"), plain(0x29, "Backquote"), plain(0x2A, "ShiftLeft"),
    plain(0x2B, "Backslash"),
    plain(0x2C, "KeyZ"), plain(0x2D, "KeyX"), plain(0x2E, "KeyC"), plain(0x2F, "KeyV"), plain(0x30, "KeyB"),
    plain(0x31, "KeyN"), plain(0x32, "KeyM"),
    plain(0x33, "Comma"), plain(0x34, "Period"), plain(0x35, "Slash"), plain(0x36, "ShiftRight"),
    plain(0x37, "NumpadMultiply"), plain(0x38, "AltLeft"), plain(0x39, "Space"), plain(0x3A, "CapsLock"),
    plain(0x3B, "F1"), plain(0x3C, "F2"), plain(0x3D, "F3"), plain(0x3E, "F4"), plain(0x3F, "F5"),
    plain(0x40, "F6"), plain(0x41, "F7"), plain(0x42, "F8"), plain(0x43, "F9"), plain(0x44, "F10"),
    plain(0x45, "Pause"), plain(0x46, "ScrollLock"),
    plain(0x47, "Numpad7"), plain(0x48, "Numpad8"), plain(0x49, "Numpad9"), plain(0x4A, "NumpadSubtract"),
    plain(0x4B, "Numpad4"), plain(0x4C, "Numpad5"), plain(0x4D, "Numpad6"), plain(0x4E, "NumpadAdd"),
    plain(0x4F, "Numpad1"), plain(0x50, "Numpad2"), plain(0x51, "Numpad3"), plain(0x52, "Numpad0"),
    plain(0x53, "NumpadDecimal"),
    plain(0x57, "F11"), plain(0x58, "F12"),
    plain(0x64, "F13"), plain(0x65, "F14"), plain(0x66, "F15"),
    e0(0x1C, "NumpadEnter"), e0(0x1D, "ControlRight"),
    e0(0x35, "NumpadDivide"), e0(0x37, "PrintScreen"), e0(0x38, "AltRight"),
    e0(0x45, "NumLock"),
    e0(0x47, "Home"), e0(0x48, "ArrowUp"), e0(0x49, "PageUp"),
    e0(0x4B, "ArrowLeft"), e0(0x4D, "ArrowRight"),
    e0(0x4F, "End"), e0(0x50, "ArrowDown"), e0(0x51, "PageDown"), e0(0x52, "Insert"), e0(0x53, "Delete"),
    e0(0x5B, "MetaLeft"), e0(0x5C, "MetaRight"), e0(0x5D, "ContextMenu"),
};

// evdev codes 1..88 follow scan codes, except NumLock (the extended 45 here).
constexpr std::uint32_t kEvdevNumLock = 69;
constexpr std::uint32_t kEvdevPause = 119;

struct EvdevExtra {
  std::uint32_t evdev;
  ScanKey key;
};
constexpr std::array kEvdevExtras{
    EvdevExtra{96, {0x1C, true}},   // KP Enter
    EvdevExtra{97, {0x1D, true}},   // right Ctrl
    EvdevExtra{98, {0x35, true}},   // KP /
    EvdevExtra{99, {0x37, true}},   // SysRq / Print
    EvdevExtra{100, {0x38, true}},  // right Alt (AltGr)
    EvdevExtra{102, {0x47, true}},  // Home
    EvdevExtra{103, {0x48, true}},  // Up
    EvdevExtra{104, {0x49, true}},  // Page Up
    EvdevExtra{105, {0x4B, true}},  // Left
    EvdevExtra{106, {0x4D, true}},  // Right
    EvdevExtra{107, {0x4F, true}},  // End
    EvdevExtra{108, {0x50, true}},  // Down
    EvdevExtra{109, {0x51, true}},  // Page Down
    EvdevExtra{110, {0x52, true}},  // Insert
    EvdevExtra{111, {0x53, true}},  // Delete
    EvdevExtra{kEvdevPause, {0x45, false}},
    EvdevExtra{125, {0x5B, true}},  // left Meta
    EvdevExtra{126, {0x5C, true}},  // right Meta
    EvdevExtra{127, {0x5D, true}},  // Compose / Menu
    EvdevExtra{183, {0x64, false}}, EvdevExtra{184, {0x65, false}}, EvdevExtra{185, {0x66, false}},  // F13-F15
    EvdevExtra{186, {0x67, false}}, EvdevExtra{187, {0x68, false}}, EvdevExtra{188, {0x69, false}},  // F16-F18
    EvdevExtra{189, {0x6A, false}}, EvdevExtra{190, {0x6B, false}}, EvdevExtra{191, {0x6C, false}},  // F19-F21
    EvdevExtra{192, {0x6D, false}}, EvdevExtra{193, {0x6E, false}}, EvdevExtra{194, {0x76, false}},  // F22-F24
};

}  // namespace

std::optional<std::string_view> key_code_name(std::uint16_t scan_code, bool extended) {
  for (const auto& named : kNamedKeys)
    if (named.key.code == scan_code && named.key.extended == extended) return named.name;
  return std::nullopt;
}

std::span<const NamedKey> named_keys() { return kNamedKeys; }

std::optional<ScanKey> scan_key_from_evdev(std::uint32_t evdev_code) {
  if (evdev_code == kEvdevNumLock) return ScanKey{0x45, true};
  if (evdev_code >= 1 && evdev_code <= 88 && evdev_code != 84 && evdev_code != 85)
    return ScanKey{static_cast<std::uint16_t>(evdev_code), false};
  for (const auto& extra : kEvdevExtras)
    if (extra.evdev == evdev_code) return extra.key;
  return std::nullopt;
}

}  // namespace vellora::input
