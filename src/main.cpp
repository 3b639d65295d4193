// Vellora's entry point: plug the modules into the application and run it.
#include "app/app.hpp"
#include "assets/embedded_assets.hpp"
#include "assets/serve_asset.hpp"

int main(int argc, char** argv) {
  vellora::app::main_entry(argc, argv, vellora::app::Hooks{
                                           .setup = nullptr,
                                           .serve = [store = vellora::assets::AssetStore(vellora::assets::embedded_asset_table())](
                                                        const auto& request) { return vellora::assets::serve_asset(store, request); },
                                           .dispatch = nullptr,
                                       });
}
