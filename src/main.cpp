// Vellora's entry point: plug the modules into the application and run it.
// Each hook is one line: .setup (Expected<void>(Shell&)), .serve (SchemeResponse(const SchemeRequest&)),
// .dispatch (void(Shell&, IpcRequest, IpcResponder)).
#include "app/app.hpp"

int main(int argc, char** argv) {
  vellora::app::main_entry(argc, argv, vellora::app::Hooks{
                                           .setup = nullptr,
                                           .serve = nullptr,
                                           .dispatch = nullptr,
                                       });
}
