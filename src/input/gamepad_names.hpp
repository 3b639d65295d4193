#pragma once
// Gamepad button names by standard button number 1 to 19 (face buttons named by compass position),
// and SDL GameController buttons mapped onto those numbers.
#include <array>
#include <optional>
#include <string_view>

namespace vellora::input {

// Index = standard button number; index 0 (unknown) and the extra buttons C, Z and mode have no name.
inline constexpr std::array<std::optional<std::string_view>, 20> GAMEPAD_BUTTON_NAMES{
    std::nullopt,          // 0: unknown
    "south",               // 1: action pad, bottom
    "east",                // 2: action pad, right
    std::nullopt,          // 3: extra button C
    "north",               // 4: action pad, top
    "west",                // 5: action pad, left
    std::nullopt,          // 6: extra button Z
    "l1",                  // 7: left shoulder
    "r1",                  // 8: right shoulder
    "l2",                  // 9: left trigger
    "r2",                  // 10: right trigger
    "select",              // 11
    "start",               // 12
    std::nullopt,          // 13: mode (guide)
    "l3",                  // 14: left stick press
    "r3",                  // 15: right stick press
    "dpad_up",             // 16
    "dpad_down",           // 17
    "dpad_left",           // 18
    "dpad_right",          // 19
};

inline constexpr int kStandardLeftTrigger = 9;
inline constexpr int kStandardRightTrigger = 10;

// SDL_GameControllerButton value to standard number, 0 when it has none. SDL's A/B/X/Y are positions
// (bottom/right/left/top) as long as SDL_GAMECONTROLLER_USE_BUTTON_LABELS is off.
int standard_button_from_sdl(int sdl_button);

std::optional<std::string_view> gamepad_button_name(int standard_number);

}  // namespace vellora::input
