#include "core/setup.hpp"

#include <pthread.h>
#include <system_error>
#include <thread>

#include "account/account_service.hpp"
#include "core/avatar_page.hpp"
#include "core/data_folders.hpp"
#include "core/startup_files.hpp"
#include "core/tray_menu.hpp"
#include "core/window_settings.hpp"
#include "library/character_library.hpp"
#include "library/leftover_files.hpp"

namespace fs = std::filesystem;

namespace vellora::core {
namespace {

Expected<void> start_thread(const char* name, std::function<void()> body, const char* failure) {
  try {
    std::thread thread([name, body = std::move(body)] {
      pthread_setname_np(pthread_self(), name);
      body();
    });
    thread.detach();
    return {};
  } catch (const std::system_error& error) {
    return fail(std::string(failure) + ": " + error.what());
  }
}

Expected<void> start_input_threads(shell::Shell& shell, const std::shared_ptr<Neighbours>& neighbours) {
  if (auto started = start_thread("vask-raw-input", [&shell, neighbours] { neighbours->run_raw_input_thread(shell); },
                                  "spawn input thread");
      !started) {
    return started;
  }
  return start_thread("vask-gamepad", [&shell, neighbours] { neighbours->run_gamepad_thread(shell); },
                      "spawn gamepad thread");
}

bool opens_settings_on_start(Core& core) {
  return core.settings.with([](Settings& settings) {
    auto found = settings.values.find("openSettingsOnStart");
    return !(found != settings.values.end() && *found == Json(false));
  });
}

}  // namespace

Expected<std::shared_ptr<Core>> setup(shell::Shell& shell, SetupOptions options) {
  auto neighbours = options.neighbours ? options.neighbours : std::make_shared<Neighbours>();
  auto runtime = options.runtime ? options.runtime : std::make_shared<AsyncRuntime>(2);

  Expected<fs::path> folder = options.data_folder ? Expected<fs::path>(*options.data_folder) : resolve_data_folder();
  if (!folder) return fail(folder.error());

  migrate_data_folder(*folder);
  library::remove_leftover_files(*folder);  // what a killed import or download left behind

  // No fallback to a client without the time-out: a request could then hang for ever.
  auto account = neighbours->build_account_store(*folder, HttpClientSettings{});
  if (!account) return fail("could not build the HTTP client: " + account.error());

  auto loaded = load_settings(*folder / "config.json");
  Settings settings{*folder / "config.json", std::move(loaded.values), std::move(loaded.unusable)};

  const fs::path token_path = *folder / "mcp-token";
  std::string token = load_mcp_token(token_path);
  auto live = neighbours->build_live_hub(shell, *runtime, token_path, std::move(token));

  auto core = std::make_shared<Core>(shell, neighbours, runtime, std::move(live), std::move(*account),
                                     std::move(settings));
  neighbours->core_ready(core);
  if (core->account) {
    // The saved record is read on the account store's own thread (its key may wait for the keyring's
    // prompt); once it is, an import that never got recorded is taken in, and the pages learn what
    // the record holds.
    core->account->when_saved_record_read([account = core->account.get(), emit = emit_to_every_window(*core)] {
      library::take_in_unrecorded_characters(*account);
      account::emit_account(*account, emit);
    });
  }
  start_avatar_watch(*core, neighbours->avatar_heartbeat());

  if (auto tray = build_tray(*core); !tray) return fail(tray.error());
  apply_settings(*core);
  if (options.start_input_threads) {
    if (auto started = start_input_threads(shell, neighbours); !started) return fail(started.error());
  }
  place_avatar_window(shell);
  if (opens_settings_on_start(*core)) {
    // Two web processes starting together would slow the avatar's, which the user sees first.
    shell.when_page_loaded("avatar", kSettingsWaitForAvatar, [&shell, neighbours] { neighbours->open_settings_window(shell); });
  }
  neighbours->start_update_check(*core);
  return core;
}

}  // namespace vellora::core
