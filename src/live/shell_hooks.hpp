#pragma once
// LiveHostHooks over the desktop shell: "vask://command" to the avatar window only, the live
// status to every window. Both only post to the main loop, so they are safe under hub locks.
#include <functional>

#include "live/live_hub.hpp"
#include "shell/shell.hpp"

namespace vellora::live {

inline LiveHostHooks make_live_host_hooks(shell::Shell& shell, std::function<Json()> reported_state,
                                          std::function<Expected<void>(const Json& patch)> patch_settings,
                                          std::function<Expected<void>(const Json&, const std::string&)> save_design = {}) {
  LiveHostHooks hooks;
  hooks.emit_to_avatar = [&shell](std::string_view event, std::string payload) {
    shell.emit_to("avatar", event, std::move(payload));
  };
  hooks.emit_all = [&shell](std::string_view event, std::string payload) { shell.emit_all(event, std::move(payload)); };
  hooks.reported_state = std::move(reported_state);
  hooks.patch_settings = std::move(patch_settings);
  hooks.save_design = std::move(save_design);
  return hooks;
}

}  // namespace vellora::live
