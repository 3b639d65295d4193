#pragma once
// The SDL2 functions the gamepad thread uses, opened by that thread rather than at program load (see
// common/runtime_library.hpp).
#include <SDL.h>

#include "common/expected.hpp"

namespace vellora::input {

struct SdlApi {
  decltype(&SDL_SetHint) SetHint = nullptr;
  decltype(&SDL_InitSubSystem) InitSubSystem = nullptr;
  decltype(&SDL_QuitSubSystem) QuitSubSystem = nullptr;
  decltype(&SDL_GetError) GetError = nullptr;
  decltype(&SDL_PollEvent) PollEvent = nullptr;
  decltype(&SDL_WaitEventTimeout) WaitEventTimeout = nullptr;
  decltype(&SDL_GameControllerOpen) GameControllerOpen = nullptr;
  decltype(&SDL_GameControllerClose) GameControllerClose = nullptr;
  decltype(&SDL_GameControllerGetJoystick) GameControllerGetJoystick = nullptr;
  decltype(&SDL_JoystickInstanceID) JoystickInstanceID = nullptr;
};

// An error when libSDL2 is missing or lacks one of the functions.
Expected<SdlApi> load_sdl();

}  // namespace vellora::input
