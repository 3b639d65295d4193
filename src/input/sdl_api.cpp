#include "input/sdl_api.hpp"

#include "common/runtime_library.hpp"

namespace vellora::input {

Expected<SdlApi> load_sdl() {
  return RuntimeLibrary::load<SdlApi>("libSDL2-2.0.so.0", [](RuntimeLibrary& library, SdlApi& api) {
    library.bind(api.SetHint, "SDL_SetHint");
    library.bind(api.InitSubSystem, "SDL_InitSubSystem");
    library.bind(api.QuitSubSystem, "SDL_QuitSubSystem");
    library.bind(api.GetError, "SDL_GetError");
    library.bind(api.PollEvent, "SDL_PollEvent");
    library.bind(api.WaitEventTimeout, "SDL_WaitEventTimeout");
    library.bind(api.GameControllerOpen, "SDL_GameControllerOpen");
    library.bind(api.GameControllerClose, "SDL_GameControllerClose");
    library.bind(api.GameControllerGetJoystick, "SDL_GameControllerGetJoystick");
    library.bind(api.JoystickInstanceID, "SDL_JoystickInstanceID");
  });
}

}  // namespace vellora::input
