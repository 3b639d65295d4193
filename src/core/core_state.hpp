#pragma once
// The managed application state: one per process, built by setup() and shared by the commands, the
// tray and the window settings. Each lockable field has its own lock; no operation holds two.
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "core/design_saves.hpp"
#include "core/guarded.hpp"
#include "core/neighbours.hpp"
#include "core/runtime.hpp"
#include "core/avatar_watch.hpp"
#include "shell/shell.hpp"

namespace vellora::core {

using Json = nlohmann::ordered_json;

// The settings document: the path of "config.json" and its top-level members in stored order.
struct Settings {
  std::filesystem::path path;
  Json values = Json::object();
  // Why the "config.json" found at start could not be used ("" when it loaded or was missing). Such a
  // file is moved aside before the first save, never written over.
  std::string unusable_file;
};

// A tray check item as the core knows it: the shell has no read-back, so the core mirrors the mark.
struct CheckItem {
  std::string id;
  bool checked = false;
};

// The four tray items kept for relabelling.
struct TrayMenuItems {
  std::string settings = "settings";
  std::string click_through = "click_through";
  std::string pause = "pause";
  std::string quit = "quit";
};

struct Core {
  Core(shell::Shell& shell, std::shared_ptr<Neighbours> neighbours, std::shared_ptr<AsyncRuntime> runtime,
       std::shared_ptr<live::LiveHub> live, std::shared_ptr<account::AccountStore> account, Settings settings)
      : shell(shell),
        neighbours(std::move(neighbours)),
        runtime(std::move(runtime)),
        live(std::move(live)),
        account(std::move(account)),
        settings(std::move(settings)) {}

  // The application handle and the services the core calls; set once, never replaced.
  shell::Shell& shell;
  const std::shared_ptr<Neighbours> neighbours;
  const std::shared_ptr<AsyncRuntime> runtime;

  const std::shared_ptr<live::LiveHub> live;
  const std::shared_ptr<account::AccountStore> account;
  Guarded<Settings> settings;
  Guarded<Json> reported_state{Json(nullptr)};
  Guarded<double> applied_zoom{std::numeric_limits<double>::quiet_NaN()};
  Guarded<std::optional<CheckItem>> click_through_item;
  Guarded<std::optional<TrayMenuItems>> tray_items;
  // Whether the avatar page still works, and what it shows in place of a character that stopped it
  // (avatar_page.hpp). Main thread only.
  AvatarWatch avatar_watch;
  // The design an agent waits for (design_saves.hpp); its own lock.
  DesignSaves design_saves;

  // Ordering of what patches publish, so overlapping patches never leave the pages or the live
  // services with an older document than the file. Not part of the state other code reads.
  struct Publishing {
    std::uint64_t saved = 0;      // generation of the document in `settings`, bumped by each save
    std::mutex event_mutex;       // held while deciding on and posting one "vask://config"
    std::uint64_t emitted = 0;    // generation of the last document posted to the pages
    std::mutex live_mutex;        // serialises copy-then-apply of the live settings
  } publishing;
};

}  // namespace vellora::core
