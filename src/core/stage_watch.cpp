#include "core/stage_watch.hpp"

namespace vellora::core {
namespace {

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

std::optional<StageWatch::Clock::time_point> StageWatch::watch(Clock::time_point now, const std::string& id) {
  if (!limit_) return std::nullopt;
  load_ = Load{id, now, shown_};
  return now + *limit_;
}

std::optional<StageWatch::Clock::time_point> StageWatch::page_started(Clock::time_point now, const std::string& chosen) {
  chosen_ = chosen;
  shown_.clear();
  return watch(now, chosen);
}

std::optional<StageWatch::Clock::time_point> StageWatch::page_ended(Clock::time_point now, const std::string& chosen) {
  chosen_ = chosen;
  shown_.clear();
  // A page that is not loaded again shows nothing: that too runs out of time.
  if (load_ || !limit_) return std::nullopt;
  return watch(now, chosen);
}

std::optional<StageWatch::Clock::time_point> StageWatch::chosen(Clock::time_point now, const std::string& chosen) {
  if (chosen == chosen_) return std::nullopt;
  chosen_ = chosen;
  if (chosen == shown_) {
    load_.reset();
    return std::nullopt;
  }
  return watch(now, chosen);
}

void StageWatch::reported(const Json& state) {
  shown_ = shown_in(state);
  if (!shown_.empty()) before_ = shown_;
  if (!load_) return;
  // The load is over when its character shows, when the page reports a failure (it then shows what
  // it can and says why), or when another character took the stage (a fallback, a design preview).
  if (shown_ == load_->id || has_error(state) || (!shown_.empty() && shown_ != load_->shown_then)) load_.reset();
}

std::optional<StageWatch::GiveWay> StageWatch::check(Clock::time_point now) {
  if (!load_ || !limit_ || now - load_->since < *limit_) return std::nullopt;
  GiveWay give_way{load_->id, !before_.empty() && before_ != load_->id ? before_ : fallback_for(load_->id)};
  load_.reset();
  // Should that one stall too, the next gives way to the page's fallbacks, which end.
  before_.clear();
  return give_way;
}

}  // namespace vellora::core
