#include "core/avatar_page.hpp"

#include <algorithm>
#include <cstdio>

#include "app/app_config.hpp"
#include "core/json_text.hpp"
#include "core/settings_store.hpp"

namespace vellora::core {
namespace {

using Clock = StageWatch::Clock;

constexpr const char* kAvatar = "avatar";
constexpr const char* kDefaultCharacter = "vask.miso3d";

std::string chosen_now(Core& core) {
  return core.settings.with([](Settings& settings) { return chosen_character(settings.values); });
}

// The state while no character is shown; the characters the page last listed are still there.
Json no_character(const Json& last) {
  Json state = Json::object();
  state["character"] = nullptr;
  for (const char* list : {"params", "palette", "slots", "expressions", "motions"}) state[list] = Json::array();
  state["expression"] = nullptr;
  state["error"] = nullptr;
  auto characters = last.is_object() ? last.find("characters") : last.end();
  state["characters"] = last.is_object() && characters != last.end() && characters->is_array() ? *characters : Json::array();
  return state;
}

long long whole_seconds(Clock::duration duration) {
  return static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(duration).count());
}

void give_way_if_stalled(Core& core) {
  auto give_way = core.stage_watch.check(Clock::now());
  if (!give_way) return;
  const long long limit = whole_seconds(core.stage_watch.limit().value_or(Clock::duration{}));
  if (!give_way->instead) {
    std::fprintf(stderr, "vask: the character %s has not shown within %lld s, and there is none left to show in its place\n",
                 give_way->stalled.c_str(), limit);
    return;
  }
  std::fprintf(stderr, "vask: the character %s has not shown within %lld s; the avatar page starts again with %s\n",
               give_way->stalled.c_str(), limit, give_way->instead->c_str());
  // The settings file is written off the main thread; the page starts again once it reads the new choice.
  core.runtime->spawn([&core, give_way = *give_way] {
    if (auto chosen = patch_settings(core, Json{{"character", *give_way.instead}}); !chosen)
      std::fprintf(stderr, "vask: could not choose %s: %s\n", give_way.instead->c_str(), chosen.error().c_str());
    core.shell.post([&core, stalled = give_way.stalled] {
      (void)core.shell.restart_page(kAvatar, app::avatar_window_definition().url + "?stalled=" + stalled);
    });
  });
}

void check_at(Core& core, std::optional<Clock::time_point> when) {
  if (!when) return;
  const auto delay = std::chrono::ceil<std::chrono::milliseconds>(*when - Clock::now());
  core.shell.post_after(std::max(delay, std::chrono::milliseconds(0)), [&core] { give_way_if_stalled(core); });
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

void on_window_event(Core& core, const std::string& label, shell::WindowEventKind event) {
  if (label != kAvatar) return;
  if (event == shell::WindowEventKind::PageStarted) {
    check_at(core, core.stage_watch.page_started(Clock::now(), chosen_now(core)));
  } else if (event == shell::WindowEventKind::PageEnded) {
    Json none = no_character(core.reported_state.copy());
    std::string text = compact_json(none);
    core.reported_state.set(std::move(none));
    core.shell.emit_all("vask://state", std::move(text));
    check_at(core, core.stage_watch.page_ended(Clock::now(), chosen_now(core)));
  }
}

void on_state_reported(Core& core, const Json& state) { core.stage_watch.reported(state); }

void on_settings_applied(Core& core) { check_at(core, core.stage_watch.chosen(Clock::now(), chosen_now(core))); }

}  // namespace vellora::core
