#include "core/avatar_page.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "app/app_config.hpp"
#include "core/json_text.hpp"

namespace vellora::core {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kAvatar = "avatar";
constexpr const char* kDefaultCharacter = "vask.miso3d";

std::string chosen_now(Core& core) {
  return core.settings.with([](Settings& settings) { return chosen_character(settings.values); });
}

// The state while no character is shown; the characters the page last listed are still there.
Json no_character(const Json& last, Json error) {
  Json state = Json::object();
  state["character"] = nullptr;
  for (const char* list : {"params", "palette", "slots", "expressions", "motions"}) state[list] = Json::array();
  state["expression"] = nullptr;
  state["error"] = std::move(error);
  auto characters = last.is_object() ? last.find("characters") : last.end();
  state["characters"] = last.is_object() && characters != last.end() && characters->is_array() ? *characters : Json::array();
  return state;
}

void report_no_character(Core& core, Json error) {
  Json none = no_character(core.reported_state.copy(), std::move(error));
  std::string text = compact_json(none);
  core.reported_state.set(std::move(none));
  core.shell.emit_all("vask://state", std::move(text));
}

std::string page_url(const AvatarWatch& watch) { return app::avatar_window_definition().url + watch.page_query(); }

// What the page shows in place of the choice, for the log: "vask.miso", or "no character".
std::string stand_in_text(const AvatarWatch& watch) {
  const auto& stand_in = watch.stand_in();
  if (!stand_in) return {};
  return " with " + stand_in->instead.value_or("no character") + " in place of " + stand_in->chosen + " for this run";
}

void load_again(Core& core) {
  core.avatar_watch.reloading();
  if (auto loaded = core.shell.restart_page(kAvatar, page_url(core.avatar_watch)); !loaded)
    std::fprintf(stderr, "vask: could not load the character page again: %s\n", loaded.error().c_str());
}

void give_way(Core& core) {
  AvatarWatch& watch = core.avatar_watch;
  const std::string blamed = watch.hung();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(watch.limits().hang).count();
  const std::string showing = blamed.empty() ? std::string() : " (with " + blamed + ")";
  std::fprintf(stderr, "vask: the character page has not answered for %lld s%s; it is started again%s\n",
               static_cast<long long>(seconds), showing.c_str(), stand_in_text(watch).c_str());
  // Ending the page reports back into this module: done from the loop, with the decision made.
  core.shell.post([&core] { load_again(core); });
}

// One beat of our own loop, for as long as the program runs: the page is pinged, or found hung.
void beat(Core& core) {
  AvatarWatch& watch = core.avatar_watch;
  const auto beat_now = watch.beat();
  if (beat_now.kind == AvatarWatch::Beat::Ping) {
    core.shell.ping_page(kAvatar, [&core, ping = beat_now.ping, sent = Clock::now()] {
      if (core.avatar_watch.limits().log_answers) {
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent).count();
        std::fprintf(stderr, "vask: the character page answered in %lld ms\n", static_cast<long long>(took));
      }
      if (core.avatar_watch.answered(ping)) core.design_saves.page_answered(core.avatar_watch.limits().beats_to_hang());
    });
  } else if (beat_now.kind == AvatarWatch::Beat::Hung) {
    give_way(core);
  }
  core.shell.post_after(watch.limits().interval, [&core] { beat(core); });
}

void page_crashed(Core& core) {
  AvatarWatch& watch = core.avatar_watch;
  const auto pause = watch.page_crashed();
  report_no_character(core, kAvatarPageCrashed);
  std::fprintf(stderr, "vask: the character page crashed; it is loaded again in %lld s%s\n",
               static_cast<long long>(pause.count() / 1000), stand_in_text(watch).c_str());
  core.shell.post_after(pause, [&core, crash = watch.crashes()] {
    if (core.avatar_watch.crashes() == crash && core.avatar_watch.waiting_to_reload()) load_again(core);
  });
}

}  // namespace

std::string chosen_character(const Json& settings) {
  if (!settings.is_object()) return kDefaultCharacter;
  auto found = settings.find("character");
  if (found == settings.end() || !found->is_string()) return kDefaultCharacter;
  // The page's rule for a character id: 3 to 64 of a-z 0-9 "." "-", not beginning with "." or "-".
  const std::string id = found->get<std::string>();
  const auto allowed = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-'; };
  const bool valid = id.size() >= 3 && id.size() <= 64 && id[0] != '.' && id[0] != '-' &&
                     std::all_of(id.begin(), id.end(), allowed);
  return valid ? id : kDefaultCharacter;
}

void start_avatar_watch(Core& core, HeartbeatLimits limits) {
  core.avatar_watch = AvatarWatch(limits);
  // The window was built before the core: its page is loading already.
  core.avatar_watch.page_started(chosen_now(core));
  core.shell.post_after(limits.interval, [&core] { beat(core); });
}

void on_window_event(Core& core, const std::string& label, shell::WindowEventKind event) {
  if (label != kAvatar) return;
  switch (event) {
    case shell::WindowEventKind::PageStarted:
      core.avatar_watch.page_started(chosen_now(core));
      break;
    case shell::WindowEventKind::PageEnded:
      core.avatar_watch.page_ended();
      report_no_character(core, nullptr);
      break;
    case shell::WindowEventKind::PageCrashed:
      page_crashed(core);
      break;
    default:
      break;
  }
}

void on_state_reported(Core& core, const Json& state) { core.avatar_watch.reported(state); }

void on_settings_applied(Core& core) {
  core.avatar_watch.chose(chosen_now(core));
  // A page waiting out its pause after a crash comes back at once for a settings change.
  if (core.avatar_watch.waiting_to_reload()) {
    std::fprintf(stderr, "vask: the settings changed; the character page is loaded again now\n");
    load_again(core);
  }
}

}  // namespace vellora::core
