#include "core/avatar_watch.hpp"

#include <algorithm>

#include "common/percent_encode.hpp"

namespace vellora::core {
namespace {

int beats_for(std::chrono::milliseconds span, std::chrono::milliseconds interval) {
  const auto each = std::max<std::chrono::milliseconds::rep>(1, interval.count());
  return static_cast<int>(std::max<std::chrono::milliseconds::rep>(1, (span.count() + each - 1) / each));
}

// The avatar page's own fallbacks for a character that cannot be shown: any character gives way to
// the default one, the default to the last resort, the last resort to nothing.
std::optional<std::string> fallback_for(const std::string& id) {
  if (id == "vask.miso") return std::nullopt;
  if (id == "vask.miso3d") return "vask.miso";
  return "vask.miso3d";
}

std::string shown_in(const nlohmann::ordered_json& state) {
  if (!state.is_object()) return {};
  auto character = state.find("character");
  if (character == state.end() || !character->is_object()) return {};
  auto id = character->find("id");
  return id != character->end() && id->is_string() ? id->get<std::string>() : std::string();
}

bool has_error(const nlohmann::ordered_json& state) {
  if (!state.is_object()) return false;
  auto error = state.find("error");
  return error != state.end() && !error->is_null();
}

}  // namespace

int HeartbeatLimits::beats_to_hang() const { return beats_for(hang, interval); }

int HeartbeatLimits::beats_to_stay_up() const { return beats_for(shell::CrashPauses::kStayedUp, interval); }

AvatarWatch::AvatarWatch(HeartbeatLimits limits) : limits_(limits) {}

std::string AvatarWatch::target() const {
  if (stand_in_ && stand_in_->chosen == chosen_) return stand_in_->instead.value_or("");
  return chosen_;
}

void AvatarWatch::ask(std::string id) {
  if (outstanding_ && !blamed_before_asking_) blamed_before_asking_ = blamed();
  asked_ = Asked{};
  asked_.id = std::move(id);
  shown_at_asking_ = shown_;
}

void AvatarWatch::page_started(const std::string& chosen) {
  chose(chosen);
  up_ = true;
  waiting_to_reload_ = false;
  shown_.clear();
  ask(target());
  outstanding_.reset();
  blamed_before_asking_.reset();
  missed_ = 0;
  answered_since_start_ = 0;
}

void AvatarWatch::page_ended() {
  up_ = false;
  outstanding_.reset();
  blamed_before_asking_.reset();
}

std::chrono::milliseconds AvatarWatch::page_crashed() {
  const bool was_up = up_;
  page_ended();
  waiting_to_reload_ = true;
  ++crashes_;
  // Only a crash while a character was being loaded counts against it; two in a row give it a stand-in.
  if (was_up && !asked_.id.empty() && !asked_.shown) {
    if (load_crashes_.id != asked_.id) load_crashes_ = {asked_.id, 0};
    if (++load_crashes_.count >= 2) {
      give_stand_in(asked_.id, StandInCause::Crashed);
      load_crashes_ = {};
    }
  } else if (was_up) {
    load_crashes_ = {};
  }
  return pauses_.crashed();
}

bool AvatarWatch::chose(const std::string& chosen) {
  if (chosen == chosen_) return false;
  chosen_ = chosen;
  stand_in_.reset();
  // The page loads the new choice when it hears of it (or when it starts, if it is gone).
  if (up_) ask(chosen_);
  return true;
}

void AvatarWatch::reported(const Json& state) {
  if (!up_) return;
  shown_ = shown_in(state);
  if (asked_.shown) return;
  // The load is over when its character shows, when the page reports a failure (it then shows what
  // it can and says why), or when another character took the stage: a package reports the id in its
  // manifest, which need not be the one it was loaded under.
  const bool own = !asked_.id.empty() && shown_ == asked_.id;
  const bool failed = !own && has_error(state);
  if (own || failed || (!shown_.empty() && shown_ != shown_at_asking_)) {
    asked_.shown = true;
    asked_.failed = failed;
    asked_.shown_as = shown_;
    if (load_crashes_.id == asked_.id) load_crashes_ = {};
  }
}

AvatarWatch::Beat AvatarWatch::beat() {
  if (!up_) return {};
  if (!outstanding_) {
    outstanding_ = ++next_ping_;
    missed_ = 0;
    return {Beat::Ping, *outstanding_};
  }
  return {++missed_ >= limits_.beats_to_hang() ? Beat::Hung : Beat::Waiting, 0};
}

bool AvatarWatch::answered(std::uint64_t ping) {
  if (!up_ || outstanding_ != ping) return false;
  outstanding_.reset();
  blamed_before_asking_.reset();
  if (++answered_since_start_ >= limits_.beats_to_stay_up()) pauses_.stayed_up();
  return true;
}

std::string AvatarWatch::blamed() const {
  if (blamed_before_asking_) return *blamed_before_asking_;
  if (!asked_.shown) return asked_.id;
  // A load that failed left the page showing another character, or none.
  if (asked_.failed) return shown_.empty() ? asked_.id : shown_;
  if (shown_ == asked_.shown_as) return asked_.id;
  return shown_;  // something else took the stage since (a design preview)
}

bool AvatarWatch::shown_for_the_choice(const std::string& id) const {
  if (id == chosen_) return true;
  if (stand_in_ && stand_in_->chosen == chosen_ && stand_in_->instead == id) return true;
  // The page's own fallback, shown because what it was asked for failed.
  return asked_.id == target() && asked_.failed && id == shown_;
}

void AvatarWatch::give_stand_in(const std::string& blamed, StandInCause why) {
  if (blamed.empty()) return;
  const bool for_the_choice = shown_for_the_choice(blamed);
  failed_.insert(blamed);
  if (!for_the_choice) return;
  std::optional<std::string> instead = fallback_for(chosen_);
  while (instead && failed_.count(*instead)) instead = fallback_for(*instead);
  stand_in_ = StandIn{chosen_, instead, why};
}

std::string AvatarWatch::hung() {
  std::string blamed_id = blamed();
  give_stand_in(blamed_id, StandInCause::Hung);
  page_ended();
  load_crashes_ = {};
  return blamed_id;
}

std::string AvatarWatch::page_query() const {
  if (!stand_in_) return {};
  // Ids are checked where they come from; the query stays well-formed whatever they hold.
  return "?instead=" + percent_encode_path(stand_in_->instead.value_or("")) + "&for=" + percent_encode_path(stand_in_->chosen) +
         "&why=" + (stand_in_->why == StandInCause::Hung ? "hung" : "crashed");
}

}  // namespace vellora::core
