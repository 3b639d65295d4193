#pragma once
// Whether the character chosen for the avatar page shows. The page loads it when it starts and
// whenever the choice changes; a load that neither shows it nor reports a failure within the limit
// has stalled (a page stuck in a script, or waiting for ever), and the character gives way: the page
// is started again with the character shown before it, or else with the one the page itself would
// fall back to, so a stuck load never leaves the avatar frozen. Pure: the caller says what happened
// and when, and acts on check().
#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace vellora::core {

// Well above what the largest character takes to load on a busy machine.
inline constexpr std::chrono::seconds kStalledLoadLimit{30};

class StageWatch {
 public:
  using Clock = std::chrono::steady_clock;
  using Json = nlohmann::ordered_json;

  struct GiveWay {
    std::string stalled;                 // the character that did not show
    std::optional<std::string> instead;  // the one to show in its place; none past the last resort
  };

  // Without a limit, nothing is ever given up.
  explicit StageWatch(std::optional<Clock::duration> limit = std::nullopt) : limit_(limit) {}

  std::optional<Clock::duration> limit() const { return limit_; }

  // What happened, with the character chosen at that moment. Each answers when check() should run
  // next, when a load is now watched.
  std::optional<Clock::time_point> page_started(Clock::time_point now, const std::string& chosen);
  std::optional<Clock::time_point> page_ended(Clock::time_point now, const std::string& chosen);
  std::optional<Clock::time_point> chosen(Clock::time_point now, const std::string& chosen);
  void reported(const Json& state);  // the page's state report

  // The character to give up on at `now`, once the watched load has run out of time.
  std::optional<GiveWay> check(Clock::time_point now);

 private:
  struct Load {
    std::string id;
    Clock::time_point since;
    std::string shown_then;  // the character on the page when the load began ("" for none)
  };

  std::optional<Clock::time_point> watch(Clock::time_point now, const std::string& id);

  std::optional<Clock::duration> limit_;
  std::string chosen_;  // the choice last seen
  std::string shown_;   // the character the page last reported ("" for none)
  std::string before_;  // the last character that showed, kept while the page starts again
  std::optional<Load> load_;
};

}  // namespace vellora::core
