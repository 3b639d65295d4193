// The avatar page as the core follows it: judged by whether it answers, never by how long a load
// takes; a character that stops or crashes it gets a stand-in for this run, the settings untouched;
// a crashed page comes back after growing pauses, or at once when the settings change.
#include <gtest/gtest.h>

#include "core/avatar_page.hpp"
#include "core/avatar_watch.hpp"
#include "core/json_text.hpp"
#include "core_fixture.hpp"

namespace vellora::core::testing {
namespace {

using namespace std::chrono_literals;
using Beat = AvatarWatch::Beat;

// A beat a second; three unanswered beats make a hang.
constexpr HeartbeatLimits kQuick{1000ms, 3000ms};

Json showing(const std::string& id, Json error = nullptr) {
  return Json{{"character", id.empty() ? Json(nullptr) : Json{{"id", id}, {"name", id}}}, {"error", std::move(error)}};
}

// Beats until the page is found hung, never answering; how many beats that took (0: never within 100).
int beats_until_hung(AvatarWatch& watch) {
  for (int beat = 1; beat <= 100; ++beat)
    if (watch.beat().kind == Beat::Hung) return beat;
  return 0;
}

// Pings that the page answers at once.
void answer_beats(AvatarWatch& watch, int beats) {
  for (int i = 0; i < beats; ++i) {
    const Beat beat = watch.beat();
    ASSERT_EQ(beat.kind, Beat::Ping) << "beat " << i;
    watch.answered(beat.ping);
  }
}

TEST(AvatarHeartbeat, APageIsHungOnlyWhenItLeavesAPingUnansweredForTheLimit) {
  AvatarWatch watch(kQuick);
  EXPECT_EQ(watch.beat().kind, Beat::Idle) << "no ping before the page starts";
  watch.page_started("vask.bolt");

  // A slow load whose page answers, however long it takes, is never hung.
  answer_beats(watch, 500);

  // A late answer (two beats missed) still counts; one ping at a time.
  Beat ping = watch.beat();
  ASSERT_EQ(ping.kind, Beat::Ping);
  EXPECT_EQ(watch.beat().kind, Beat::Waiting);
  EXPECT_EQ(watch.beat().kind, Beat::Waiting);
  watch.answered(ping.ping);
  EXPECT_EQ(watch.beat().kind, Beat::Ping);
  EXPECT_EQ(watch.beat().kind, Beat::Waiting);
  EXPECT_EQ(watch.beat().kind, Beat::Waiting);
  EXPECT_EQ(watch.beat().kind, Beat::Hung);

  // Gone, it is not pinged; the answer of a page that has gone since counts for nothing.
  watch.page_ended();
  EXPECT_EQ(watch.beat().kind, Beat::Idle);
  watch.page_started("vask.bolt");
  ping = watch.beat();
  watch.page_ended();
  watch.page_started("vask.bolt");
  watch.answered(ping.ping);
  EXPECT_EQ(beats_until_hung(watch), 4) << "a ping, then three missed beats";
}

struct HangCase {
  const char* what;
  const char* chosen;
  std::vector<Json> reports;  // what the page reported before it stopped answering
  const char* blamed;
  const char* query;          // what the page is started again with
};

TEST(AvatarHeartbeat, AHungPageBlamesACharacterAndShowsTheNextInTheChain) {
  const HangCase cases[] = {
      {"the choice, still loading", "vask.bolt", {showing("")}, "vask.bolt", "?instead=vask.miso3d&for=vask.bolt&why=hung"},
      {"the choice, shown", "my.fox", {showing("my.fox")}, "my.fox", "?instead=vask.miso3d&for=my.fox&why=hung"},
      {"the default", "vask.miso3d", {}, "vask.miso3d", "?instead=vask.miso&for=vask.miso3d&why=hung"},
      {"the last resort: none is left", "vask.miso", {showing("vask.miso")}, "vask.miso", "?instead=&for=vask.miso&why=hung"},
      {"a package that reports its manifest's id", "my.copy", {showing("vask.bolt")}, "my.copy",
       "?instead=vask.miso3d&for=my.copy&why=hung"},
      {"a design preview that took the stage", "vask.bolt", {showing("vask.bolt"), showing("my.pip")}, "my.pip", ""},
      {"the page's own fallback, shown after the choice failed", "my.gone",
       {showing("vask.miso3d", "That character could not be loaded, so the default one is shown.")}, "vask.miso3d",
       "?instead=vask.miso&for=my.gone&why=hung"},
  };
  for (const auto& c : cases) {
    AvatarWatch watch(kQuick);
    watch.page_started(c.chosen);
    for (const Json& report : c.reports) watch.reported(report);
    ASSERT_NE(beats_until_hung(watch), 0) << c.what;
    EXPECT_EQ(watch.hung(), c.blamed) << c.what;
    EXPECT_EQ(watch.page_query(), c.query) << c.what;
    EXPECT_EQ(watch.beat().kind, Beat::Idle) << c.what << ": pinged while being started again";
  }
}

TEST(AvatarHeartbeat, AChoiceMadeWhileThePageIsStoppedIsNotBlamedForIt) {
  AvatarWatch watch(kQuick);
  watch.page_started("my.fox");
  ASSERT_EQ(watch.beat().kind, Beat::Ping);  // left unanswered: the page stopped on my.fox
  EXPECT_TRUE(watch.chose("vask.bolt"));     // the stopped page never hears of it
  ASSERT_NE(beats_until_hung(watch), 0);
  EXPECT_EQ(watch.hung(), "my.fox");
  EXPECT_EQ(watch.page_query(), "") << "a stand-in for the new choice";
  watch.page_started("vask.bolt");
  EXPECT_EQ(watch.asked(), "vask.bolt");

  // An answer after the choice means the page may have heard of it: it takes the blame again.
  watch.page_started("vask.bolt");
  const Beat ping = watch.beat();
  EXPECT_TRUE(watch.chose("my.fox"));
  watch.answered(ping.ping);
  ASSERT_NE(beats_until_hung(watch), 0);
  EXPECT_EQ(watch.hung(), "my.fox");
  EXPECT_EQ(watch.page_query(), "?instead=vask.miso3d&for=my.fox&why=hung");
}

TEST(AvatarHeartbeat, StandInsSkipEveryCharacterThatFailedThisRunUntilANewChoice) {
  AvatarWatch watch(kQuick);
  const auto hang = [&] {
    EXPECT_NE(beats_until_hung(watch), 0);
    return watch.hung();
  };
  watch.page_started("my.fox");
  EXPECT_EQ(hang(), "my.fox");
  watch.page_started("my.fox");
  EXPECT_EQ(watch.asked(), "vask.miso3d") << "the stand-in is what the page is asked for";
  watch.reported(showing("vask.miso3d", "my.fox stopped the character page from answering…"));
  // The stand-in stops the page too: the next one down the chain, never the choice again.
  EXPECT_EQ(hang(), "vask.miso3d");
  EXPECT_EQ(watch.page_query(), "?instead=vask.miso&for=my.fox&why=hung");
  watch.page_started("my.fox");
  EXPECT_EQ(hang(), "vask.miso");
  EXPECT_EQ(watch.page_query(), "?instead=&for=my.fox&why=hung");
  // With nothing to show and nothing asked, a page that stops is started again as it was.
  watch.page_started("my.fox");
  EXPECT_EQ(watch.asked(), "");
  EXPECT_EQ(hang(), "");
  EXPECT_EQ(watch.page_query(), "?instead=&for=my.fox&why=hung");

  // A new choice is loaded as it is; a stand-in for it skips what failed before in this run.
  watch.page_started("my.fox");
  EXPECT_TRUE(watch.chose("vask.bolt"));
  EXPECT_FALSE(watch.chose("vask.bolt"));
  EXPECT_EQ(watch.page_query(), "");
  EXPECT_EQ(watch.asked(), "vask.bolt");
  EXPECT_EQ(hang(), "vask.bolt");
  EXPECT_EQ(watch.page_query(), "?instead=&for=vask.bolt&why=hung");
  // Chosen again, the character that hung is tried again.
  watch.page_started("vask.bolt");
  EXPECT_TRUE(watch.chose("my.fox"));
  EXPECT_EQ(watch.page_query(), "");
  EXPECT_EQ(watch.asked(), "my.fox");
}

TEST(AvatarCrashes, GrowingPausesAndAStandInForACharacterThatCrashesItsLoadTwice) {
  AvatarWatch watch(kQuick);
  std::vector<long> pauses;
  const auto crash = [&] {
    pauses.push_back(static_cast<long>(watch.page_crashed().count() / 1000));
    EXPECT_TRUE(watch.waiting_to_reload());
    EXPECT_EQ(watch.beat().kind, Beat::Idle);
  };

  // Crashes after the character has shown are not its fault: the page comes back, as it was.
  watch.page_started("vask.bolt");
  for (int i = 0; i < 4; ++i) {
    watch.reported(showing("vask.bolt"));
    crash();
    watch.page_started("vask.bolt");
    EXPECT_FALSE(watch.waiting_to_reload());
  }
  EXPECT_EQ(pauses, (std::vector<long>{1, 2, 4, 8}));
  EXPECT_EQ(watch.page_query(), "");

  // Once it has stayed up answering for a while, the next crash counts as a first one.
  answer_beats(watch, kQuick.beats_to_stay_up());
  // The first crash before the choice has shown is forgiven; the second in a row is not.
  crash();
  EXPECT_EQ(watch.page_query(), "");
  watch.page_started("vask.bolt");
  crash();
  EXPECT_EQ(watch.page_query(), "?instead=vask.miso3d&for=vask.bolt&why=crashed");
  EXPECT_EQ(pauses, (std::vector<long>{1, 2, 4, 8, 1, 2}));

  // A crash of the stand-in's load counts against the stand-in; its showing in between breaks the row.
  watch.page_started("vask.bolt");
  crash();
  watch.page_started("vask.bolt");
  watch.reported(showing("vask.miso3d", "…"));
  crash();
  watch.page_started("vask.bolt");
  EXPECT_EQ(watch.page_query(), "?instead=vask.miso3d&for=vask.bolt&why=crashed");
  crash();
  watch.page_started("vask.bolt");
  crash();
  EXPECT_EQ(watch.page_query(), "?instead=vask.miso&for=vask.bolt&why=crashed");
}

TEST(ChosenCharacter, ReadsTheSettingAsThePageDoes) {
  EXPECT_EQ(chosen_character(Json{{"character", "vask.bolt"}}), "vask.bolt");
  for (const Json& settings : {Json::object(), Json{{"character", 3}}, Json{{"character", "Vask.Bolt"}},
                               Json{{"character", "ab"}}, Json{{"character", ".hidden"}}, Json{{"character", "a b c"}},
                               Json{{"character", std::string(65, 'a')}}, Json(nullptr)})
    EXPECT_EQ(chosen_character(settings), "vask.miso3d") << settings.dump();
}

// The core over the fake shell, with a quick heartbeat.
class QuickNeighbours : public RecordingNeighbours {
 public:
  HeartbeatLimits avatar_heartbeat() override { return kQuick; }
};

class AvatarPage : public CoreFixture {
 protected:
  void SetUp() override {
    CoreFixture::SetUp();
    neighbours = std::make_shared<QuickNeighbours>();
    write_file(config_file(), R"({"character": "vask.bolt", "zoom": 1.5})");
  }

  // One beat of the core's loop (its delayed tasks run once), the page answering or not.
  void beat(bool answering) {
    shell.run_delayed();
    if (answering) shell.answer_pings("avatar");
  }

  std::string config() { return read_file(config_file()); }
};

TEST_F(AvatarPage, APageThatAnswersIsNeverRestartedAndOneThatDoesNotIsForThisRunOnly) {
  auto core = start();
  ASSERT_TRUE(core);
  const std::string saved = config();
  for (int i = 0; i < 200; ++i) beat(true);
  EXPECT_TRUE(shell.restarts().empty());
  EXPECT_EQ(shell.pending_pings("avatar"), 0u);

  for (int i = 0; i < 3; ++i) beat(false);
  EXPECT_EQ(shell.pending_pings("avatar"), 1u) << "one ping at a time";
  EXPECT_TRUE(shell.restarts().empty()) << "restarted before the limit";
  beat(false);
  ASSERT_EQ(shell.restarts().size(), 1u);
  EXPECT_EQ(shell.restarts()[0].label, "avatar");
  EXPECT_EQ(shell.restarts()[0].url, "index.html?instead=vask.miso3d&for=vask.bolt&why=hung");
  EXPECT_EQ(config(), saved);
}

TEST_F(AvatarPage, ACrashedPageReportsNoCharacterAndComesBackAfterItsPauseOrAtOnceForASettingsChange) {
  auto core = start();
  ASSERT_TRUE(core);
  const std::string shown =
      R"({"character":{"id":"vask.bolt","name":"Bolt","author":"Vask","version":"1.0.0"},"params":[{"id":"eyeX","min":-1,"max":1,"default":0}],)"
      R"("palette":[],"slots":[],"expressions":[{"id":"happy","label":"Happy"}],"motions":[],"expression":"happy","error":null,)"
      R"("characters":[{"id":"vask.miso","name":"Miso"},{"id":"vask.bolt","name":"Bolt"}]})";
  invoke(core, "report_state", R"({"state": )" + shown + "}", "avatar");
  on_window_event(*core, "settings", shell::WindowEventKind::PageCrashed);  // another window's page
  EXPECT_EQ(invoke(core, "get_state").data, shown);

  const auto none = [](const std::string& error) {
    return R"({"character":null,"params":[],"palette":[],"slots":[],"expressions":[],"motions":[],"expression":null,"error":)" +
           error + R"(,"characters":[{"id":"vask.miso","name":"Miso"},{"id":"vask.bolt","name":"Bolt"}]})";
  };
  shell.clear_emitted();
  on_window_event(*core, "avatar", shell::WindowEventKind::PageCrashed);
  const std::string crashed = none(R"("The character page crashed and is started again.")");
  EXPECT_EQ(invoke(core, "get_state").data, crashed);
  auto events = shell.emitted("vask://state");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].payload_json, crashed);
  // Waiting out its pause: not pinged, not loaded yet.
  EXPECT_EQ(shell.delayed(), (std::vector<std::chrono::milliseconds>{1000ms, 1000ms}));
  EXPECT_TRUE(shell.restarts().empty());
  beat(false);
  ASSERT_EQ(shell.restarts().size(), 1u);
  EXPECT_EQ(shell.restarts()[0].url, "index.html");
  EXPECT_EQ(shell.pending_pings("avatar"), 0u);

  // Crashed again while loading: a two-second pause, cut short by a settings change.
  on_window_event(*core, "avatar", shell::WindowEventKind::PageStarted);
  on_window_event(*core, "avatar", shell::WindowEventKind::PageCrashed);
  EXPECT_EQ(shell.delayed().back(), 2000ms);
  ASSERT_EQ(invoke(core, "set_config", R"({"patch": {"flip": true}})").kind, shell::IpcReply::Kind::Json);
  ASSERT_EQ(shell.restarts().size(), 2u);
  EXPECT_EQ(shell.restarts()[1].url, "index.html");
  beat(false);
  EXPECT_EQ(shell.restarts().size(), 2u) << "the pause that was cut short loaded it once more";

  // Asked for (restart_page), the page's end reports no character and no error.
  on_window_event(*core, "avatar", shell::WindowEventKind::PageEnded);
  EXPECT_EQ(invoke(core, "get_state").data, none("null"));
  invoke(core, "report_state", R"({"state": )" + shown + "}", "avatar");
  EXPECT_EQ(invoke(core, "get_state").data, shown);
  EXPECT_EQ(Json::parse(config())["character"], "vask.bolt");
}

}  // namespace
}  // namespace vellora::core::testing
