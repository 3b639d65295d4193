#include "core/app_hooks.hpp"

#include <memory>

#include "core/app_neighbours.hpp"
#include "core/avatar_page.hpp"
#include "core/commands.hpp"
#include "core/design_saves.hpp"
#include "core/setup.hpp"

namespace vellora::core {

AppHooks make_app_hooks(SetupOptions options) {
  // Written once by the set-up on the main thread; commands reach the main thread only after it.
  auto slot = std::make_shared<std::shared_ptr<Core>>();
  AppHooks hooks;
  hooks.setup = [slot, options](shell::Shell& shell) -> Expected<void> {
    auto core = core::setup(shell, options);
    if (!core) return fail(core.error());
    *slot = std::move(*core);
    return {};
  };
  hooks.dispatch = [slot](shell::Shell&, shell::IpcRequest request, shell::IpcResponder respond) {
    if (!*slot) {
      respond(shell::IpcReply::error("state vellora::core::Core is not registered"));
      return;
    }
    const std::string name = request.command;
    shell::IpcResponder answer = follow_design_steps(*slot, request, respond);
    // The dispatcher takes its own copy of the responder and uses it only for names it knows.
    if (!dispatch_command(*slot, std::move(request), answer)) respond(shell::IpcReply::error(unknown_command_error(name)));
  };
  hooks.window_event = [slot](shell::Shell&, const std::string& label, shell::WindowEventKind event) {
    if (!*slot) return;
    follow_avatar_page(**slot, label, event);
    on_window_event(**slot, label, event);
  };
  return hooks;
}

namespace {
AppHooks& process_hooks() {
  static AppHooks hooks = make_app_hooks(SetupOptions{.neighbours = std::make_shared<AppNeighbours>()});
  return hooks;
}
}  // namespace

Expected<void> setup_hook(shell::Shell& shell) { return process_hooks().setup(shell); }

void dispatch_hook(shell::Shell& shell, shell::IpcRequest request, shell::IpcResponder respond) {
  process_hooks().dispatch(shell, std::move(request), std::move(respond));
}

void window_event_hook(shell::Shell& shell, const std::string& label, shell::WindowEventKind event) {
  process_hooks().window_event(shell, label, event);
}

}  // namespace vellora::core
