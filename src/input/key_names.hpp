#pragma once
// Key names (W3C KeyboardEvent.code) by PC scan code (set 1 make code) and extended (E0) flag, and the
// mapping from Linux evdev key codes to those scan codes.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace vellora::input {

struct ScanKey {
  std::uint16_t code = 0;
  bool extended = false;
  friend bool operator==(const ScanKey&, const ScanKey&) = default;
};

struct NamedKey {
  ScanKey key;
  std::string_view name;
};

// The name of a key, or none for keys the avatar does not draw (media keys, F16 and up, international keys).
std::optional<std::string_view> key_code_name(std::uint16_t scan_code, bool extended);

// Every named key: first the plain scan codes in ascending order, then the extended ones.
std::span<const NamedKey> named_keys();

// evdev code (X key code minus 8) to scan code; none for keys without a scan code here.
// NumLock is E0 45 and Pause is a plain 45, as Windows raw input reports them.
std::optional<ScanKey> scan_key_from_evdev(std::uint32_t evdev_code);

}  // namespace vellora::input
