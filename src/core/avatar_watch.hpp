#pragma once
// Whether the avatar page still works, and what it shows when a character stops it, as decisions
// only: the caller says what happened and acts on the answers (avatar_page.cpp).
//
// Heartbeat: once a beat of our own loop the page is pinged, one ping at a time and none while the
// page is gone. A page that leaves a ping unanswered for beats_to_hang beats is hung. Counting our
// own beats rather than reading a clock means a machine so busy that it holds up this process too
// never makes a slow page look hung: a beat comes only when our loop has run, and with it any answer
// that was waiting.
//
// Blame: the character blamed for a hang or a crash is the one the page was asked to show and has not
// shown yet, else the one it shows. A page that stopped answering before it was asked for another
// character never heard of it: the blame for a hang stays with what it was working on then. The
// blamed character gets a stand-in for this run: the page's own chain of fallbacks (any character,
// then "vask.miso3d", then "vask.miso", then none), skipping every character that hung or crashed the
// page in this run. The settings are never touched: a new choice drops the stand-in, and the next
// start tries the choice again.
//
// Crashes: the page is loaded again after a pause that grows with crashes in a row (CrashPauses); a
// second crash in a row before the character being loaded has shown gives it a stand-in, as a hang
// does.
#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>

#include "shell/crash_pauses.hpp"

namespace vellora::core {

// How often the avatar page is pinged and how long it may leave a ping unanswered. The page's longest
// main-thread task while a built-in character starts cold, as the heartbeat sees it (bench/avatar_watch):
// at most 11 s pinned to one core beside two busy loops (Miso 3D: shader compiles), and up to 107 s at
// a load of about 60 on 8 cores (Miso 3D again; Mochi 106 s, the 2D characters up to 41 s). Five
// minutes is well above the worst seen: a false hang costs the user a stand-in on screen, a real one
// only this wait.
struct HeartbeatLimits {
  std::chrono::milliseconds interval{2000};
  std::chrono::milliseconds hang{300000};
  bool log_answers = false;  // each answer's delay to standard error (the test program, for measuring)

  int beats_to_hang() const;
  int beats_to_stay_up() const;  // answered beats after which the page's crashes are forgotten
};

enum class StandInCause { Hung, Crashed };

// What the page shows in place of the chosen character for this run.
struct StandIn {
  std::string chosen;                  // the choice it stands in for
  std::optional<std::string> instead;  // a built-in character; none when no character is left
  StandInCause why;
};

class AvatarWatch {
 public:
  using Json = nlohmann::ordered_json;

  explicit AvatarWatch(HeartbeatLimits limits = {});

  const HeartbeatLimits& limits() const { return limits_; }

  // ---- What happened; `chosen` is the character the settings choose at that moment. ----
  void page_started(const std::string& chosen);
  void page_ended();  // restart_page ended it
  // Its web process ended by itself: the pause before loading it again (page_query() may have changed).
  std::chrono::milliseconds page_crashed();
  // The settings were applied: true when the choice changed, which drops the stand-in.
  bool chose(const std::string& chosen);
  void reported(const Json& state);

  // ---- Heartbeat ----
  struct Beat {
    enum Kind { Idle, Ping, Waiting, Hung } kind = Idle;
    std::uint64_t ping = 0;  // for Ping: the ping to send, answered() with this id
  };
  Beat beat();
  bool answered(std::uint64_t ping);  // false for an answer of a page that has gone since
  // After a Hung beat: blames a character, gives its stand-in, and counts the page as gone until it
  // starts again. The blamed id, "" when the page showed nothing and was asked for nothing.
  std::string hung();

  // ---- After a crash ----
  bool waiting_to_reload() const { return waiting_to_reload_; }
  void reloading() { waiting_to_reload_ = false; }
  std::uint64_t crashes() const { return crashes_; }  // in this run, so a pause can tell it is still the latest

  // ---- What the page is told ----
  const std::optional<StandIn>& stand_in() const { return stand_in_; }
  // The query the page starts with: "" or "?instead=<id or empty>&for=<chosen>&why=hung|crashed".
  std::string page_query() const;
  // The character the page was last asked to show ("" for none).
  const std::string& asked() const { return asked_.id; }

 private:
  struct Asked {
    std::string id;
    bool shown = false;    // the load has ended: the page has shown it, or reported a failure
    bool failed = false;   // it ended with a failure; the page shows what it could instead
    std::string shown_as;  // the id its report gave it (a package reports its manifest's id)
  };

  std::string target() const;  // the stand-in while one is given for the choice, else the choice
  void ask(std::string id);
  std::string blamed() const;
  bool shown_for_the_choice(const std::string& id) const;
  void give_stand_in(const std::string& blamed, StandInCause why);

  HeartbeatLimits limits_;
  bool up_ = false;
  std::string chosen_;
  Asked asked_;
  std::string shown_;           // the character in the page's last report ("" for none)
  std::string shown_at_asking_; // and the one shown when the page was asked for asked_
  std::optional<std::uint64_t> outstanding_;
  // What was blamed when the page was asked for another character with a ping unanswered; kept until
  // its next answer.
  std::optional<std::string> blamed_before_asking_;
  std::uint64_t next_ping_ = 0;
  int missed_ = 0;
  int answered_since_start_ = 0;
  std::optional<StandIn> stand_in_;
  std::set<std::string> failed_;  // characters that hung or crashed the page in this run
  shell::CrashPauses pauses_;
  bool waiting_to_reload_ = false;
  std::uint64_t crashes_ = 0;
  struct LoadCrashes {
    std::string id;
    int count = 0;
  } load_crashes_;
};

}  // namespace vellora::core
