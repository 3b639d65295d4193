// Vellora's entry point: plug the modules into the application and run it.
// Each hook is one line: .setup (Expected<void>(Shell&)), .serve (SchemeResponse(const SchemeRequest&)),
// .dispatch (void(Shell&, IpcRequest, IpcResponder)), .window_event (void(Shell&, label, WindowEventKind)).
#include "app/app.hpp"
#include "assets/embedded_assets.hpp"
#include "assets/serve_asset.hpp"
#include "core/app_hooks.hpp"

int main(int argc, char** argv) {
  vellora::app::main_entry(argc, argv, vellora::app::Hooks{
                                           .setup = vellora::core::setup_hook,
                                           .serve = vellora::assets::page_asset_handler(vellora::assets::embedded_asset_table()),
                                           .dispatch = vellora::core::dispatch_hook,
                                           .window_event = vellora::core::window_event_hook,
                                       });
}
