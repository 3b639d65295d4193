// Vellora's entry point: plug the modules into the application and run it.
#include "app/app.hpp"

int main(int argc, char** argv) {
  vellora::app::main_entry(argc, argv, vellora::app::Hooks{
                                           .setup = nullptr,
                                           .serve = nullptr,
                                           .dispatch = nullptr,
                                       });
}
