#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <set>
#include <string>

#include "input/key_names.hpp"

namespace vellora::input {
namespace {

TEST(KeyNames, ScanCodeTableNamesAndGaps) {
  const struct {
    std::uint16_t code;
    bool extended;
    const char* name;  // nullptr: no name
  } cases[] = {
      {0x01, false, "Escape"},        {0x0B, false, "Digit0"},       {0x1C, false, "Enter"},
      {0x1C, true, "NumpadEnter"},    {0x1D, false, "ControlLeft"},  {0x1D, true, "ControlRight"},
      {0x2A, false, "ShiftLeft"},     {0x2A, true, nullptr},         {0x36, false, "ShiftRight"},
      {0x35, false, "Slash"},         {0x35, true, "NumpadDivide"},  {0x37, false, "NumpadMultiply"},
      {0x37, true, "PrintScreen"},    {0x38, false, "AltLeft"},      {0x38, true, "AltRight"},
      {0x45, false, "Pause"},         {0x45, true, "NumLock"},       {0x46, false, "ScrollLock"},
      {0x46, true, nullptr},          {0x47, false, "Numpad7"},      {0x47, true, "Home"},
      {0x53, false, "NumpadDecimal"}, {0x53, true, "Delete"},        {0x4C, false, "Numpad5"},
      {0x4C, true, nullptr},          {0x54, false, nullptr},        {0x56, false, nullptr},
      {0x57, false, "F11"},           {0x58, false, "F12"},          {0x59, false, nullptr},
      {0x63, false, nullptr},         {0x64, false, "F13"},          {0x66, false, "F15"},
      {0x67, false, nullptr},         {0x5B, true, "MetaLeft"},      {0x5C, true, "MetaRight"},
      {0x5D, true, "ContextMenu"},    {0x5B, false, nullptr},        {0x20, true, nullptr},
      {0x00, false, nullptr},         {0xFF, false, nullptr},        {0x1E0, false, nullptr},
  };
  for (const auto& c : cases) {
    const auto name = key_code_name(c.code, c.extended);
    if (c.name) {
      EXPECT_EQ(name.value_or("<none>"), c.name) << std::hex << c.code << " e0=" << c.extended;
    } else {
      EXPECT_FALSE(name) << std::hex << c.code << " e0=" << c.extended << " gave " << *name;
    }
  }
}

TEST(KeyNames, HundredAndSevenDistinctNames) {
  std::set<std::string_view> names;
  int plain = 0;
  for (const auto& key : named_keys()) {
    names.insert(key.name);
    if (!key.key.extended) ++plain;
  }
  EXPECT_EQ(named_keys().size(), 107u);
  EXPECT_EQ(names.size(), 107u);
  EXPECT_EQ(plain, 88);
}

// evdev code = X key code - 8 (linux/input-event-codes.h numbers).
TEST(KeyNames, EvdevCodesMapToScanCodeNames) {
  const struct {
    std::uint32_t evdev;
    const char* name;
  } cases[] = {
      {1, "Escape"},        {30, "KeyA"},         {28, "Enter"},        {96, "NumpadEnter"},
      {69, "NumLock"},      {119, "Pause"},       {70, "ScrollLock"},   {99, "PrintScreen"},
      {29, "ControlLeft"},  {97, "ControlRight"}, {42, "ShiftLeft"},    {54, "ShiftRight"},
      {56, "AltLeft"},      {100, "AltRight"},    {125, "MetaLeft"},    {126, "MetaRight"},
      {127, "ContextMenu"}, {55, "NumpadMultiply"}, {98, "NumpadDivide"}, {74, "NumpadSubtract"},
      {78, "NumpadAdd"},    {83, "NumpadDecimal"}, {71, "Numpad7"},     {102, "Home"},
      {103, "ArrowUp"},     {105, "ArrowLeft"},   {106, "ArrowRight"},  {108, "ArrowDown"},
      {104, "PageUp"},      {109, "PageDown"},    {107, "End"},         {110, "Insert"},
      {111, "Delete"},      {87, "F11"},          {88, "F12"},          {183, "F13"},
      {184, "F14"},         {185, "F15"},         {41, "Backquote"},    {43, "Backslash"},
  };
  for (const auto& c : cases) {
    const auto key = scan_key_from_evdev(c.evdev);
    ASSERT_TRUE(key) << c.evdev;
    EXPECT_EQ(key_code_name(key->code, key->extended).value_or("<none>"), c.name) << c.evdev;
  }
  // F16, the 102nd key (international), mute, volume, play/pause, KP equal, power: nothing to send.
  for (std::uint32_t evdev : {186u, 194u, 86u, 113u, 114u, 115u, 164u, 117u, 116u, 0u, 84u, 240u, 400u}) {
    const auto key = scan_key_from_evdev(evdev);
    EXPECT_FALSE(key && key_code_name(key->code, key->extended)) << evdev;
  }
}

// The capture can send each of the 107 names from some Linux key, and no two keys share a name.
TEST(KeyNames, EveryNameIsReachableFromExactlyOneEvdevCode) {
  std::multiset<std::string_view> sent;
  for (std::uint32_t evdev = 0; evdev < 768; ++evdev)
    if (const auto key = scan_key_from_evdev(evdev))
      if (const auto name = key_code_name(key->code, key->extended)) sent.insert(*name);
  for (const auto& key : named_keys()) EXPECT_EQ(sent.count(key.name), 1u) << key.name;
  EXPECT_EQ(sent.size(), 107u);
}

// tests/input/key_names.json is the list the avatar's keyboard layout is checked against; it must
// match the table. Regenerate with the tool vellora_input_key_names.
TEST(KeyNames, ExportedListMatchesTheTable) {
  std::ifstream file("tests/input/key_names.json");
  ASSERT_TRUE(file) << "tests/input/key_names.json is missing";
  const auto exported = nlohmann::json::parse(file);
  nlohmann::json expected = nlohmann::json::array();
  for (const auto& key : named_keys()) expected.push_back(key.name);
  EXPECT_EQ(exported, expected);
}

}  // namespace
}  // namespace vellora::input
