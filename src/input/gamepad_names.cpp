#include "input/gamepad_names.hpp"

#include <SDL_gamecontroller.h>

namespace vellora::input {

int standard_button_from_sdl(int sdl_button) {
  switch (sdl_button) {
    case SDL_CONTROLLER_BUTTON_A: return 1;
    case SDL_CONTROLLER_BUTTON_B: return 2;
    case SDL_CONTROLLER_BUTTON_Y: return 4;
    case SDL_CONTROLLER_BUTTON_X: return 5;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return 7;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return 8;
    case SDL_CONTROLLER_BUTTON_BACK: return 11;
    case SDL_CONTROLLER_BUTTON_START: return 12;
    case SDL_CONTROLLER_BUTTON_GUIDE: return 13;
    case SDL_CONTROLLER_BUTTON_LEFTSTICK: return 14;
    case SDL_CONTROLLER_BUTTON_RIGHTSTICK: return 15;
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return 16;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return 17;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return 18;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return 19;
    default: return 0;  // misc, paddles, touchpad
  }
}

std::optional<std::string_view> gamepad_button_name(int standard_number) {
  if (standard_number < 0 || standard_number >= static_cast<int>(GAMEPAD_BUTTON_NAMES.size())) return std::nullopt;
  return GAMEPAD_BUTTON_NAMES[static_cast<std::size_t>(standard_number)];
}

}  // namespace vellora::input
