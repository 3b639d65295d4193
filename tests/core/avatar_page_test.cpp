// The avatar page as the core follows it: no character while the page is gone, and a chosen
// character that does not show in time giving way.
#include <gtest/gtest.h>

#include "core/avatar_page.hpp"
#include "core/json_text.hpp"
#include "core/stage_watch.hpp"
#include "core_fixture.hpp"
#include "wait_until.hpp"

namespace vellora::core::testing {
namespace {

using namespace std::chrono_literals;
using Clock = StageWatch::Clock;
using GiveWay = StageWatch::GiveWay;

Json showing(const std::string& id, Json error = nullptr) {
  return Json{{"character", id.empty() ? Json(nullptr) : Json{{"id", id}, {"name", id}}}, {"error", std::move(error)}};
}

// A watch with a 30 s limit over a page that started at t0 and shows Bolt.
StageWatch showing_bolt(Clock::time_point t0) {
  StageWatch watch(30s);
  watch.page_started(t0, "vask.bolt");
  watch.reported(showing("vask.bolt"));
  return watch;
}

std::string describe(const std::optional<GiveWay>& give_way) {
  if (!give_way) return "none";
  return give_way->stalled + " -> " + give_way->instead.value_or("nothing");
}

TEST(StageWatch, AChosenCharacterThatShowsInTimeIsKept) {
  StageWatch watch(30s);
  const auto t0 = Clock::now();
  EXPECT_EQ(watch.page_started(t0, "vask.bolt"), t0 + 30s);
  watch.reported(showing(""));  // the empty stage while it loads
  EXPECT_EQ(describe(watch.check(t0 + 29s)), "none");
  watch.reported(showing("vask.bolt"));
  EXPECT_EQ(describe(watch.check(t0 + 31s)), "none");
  // Choosing the character on screen watches nothing.
  EXPECT_EQ(watch.chosen(t0 + 40s, "vask.bolt"), std::nullopt);
  EXPECT_EQ(describe(watch.check(t0 + 100s)), "none");
}

TEST(StageWatch, ALoadThatNeverShowsGivesWayToTheCharacterBeforeIt) {
  const auto t0 = Clock::now();
  StageWatch watch = showing_bolt(t0);
  EXPECT_EQ(watch.chosen(t0 + 5s, "my.fox"), t0 + 35s);
  // Reports meanwhile (a refreshed list, a command) still show the character before it.
  watch.reported(showing("vask.bolt"));
  EXPECT_EQ(describe(watch.check(t0 + 34s)), "none");
  EXPECT_EQ(describe(watch.check(t0 + 35s)), "my.fox -> vask.bolt");
  EXPECT_EQ(describe(watch.check(t0 + 36s)), "none");  // once
}

TEST(StageWatch, WithNothingShownBeforeThePagesOwnFallbacksTakeOverDownToNothing) {
  StageWatch watch(30s);
  auto t = Clock::now();
  std::vector<std::string> seen;
  for (const char* chosen : {"my.fox", "vask.miso3d", "vask.miso"}) {
    watch.page_started(t, chosen);
    t += 30s;
    seen.push_back(describe(watch.check(t)));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"my.fox -> vask.miso3d", "vask.miso3d -> vask.miso", "vask.miso -> nothing"}));

  // The character before it is used once: should it stall in turn, the fallbacks follow.
  watch = showing_bolt(t);
  watch.chosen(t, "my.fox");
  EXPECT_EQ(describe(watch.check(t + 30s)), "my.fox -> vask.bolt");
  watch.page_started(t + 30s, "vask.bolt");
  EXPECT_EQ(describe(watch.check(t + 60s)), "vask.bolt -> vask.miso3d");
}

TEST(StageWatch, AReportedFailureOrAnotherCharacterEndsTheLoad) {
  const auto t0 = Clock::now();
  struct Case {
    const char* what;
    Json report;
  };
  const Case cases[] = {
      {"a failure, the shown character staying", showing("vask.bolt", "Character package is damaged or too large.")},
      {"a failure with nothing shown", showing("", "Character \"my.fox\" is not installed.")},
      {"a fallback or a design preview", showing("my.design")},
  };
  for (const auto& c : cases) {
    StageWatch watch = showing_bolt(t0);
    watch.chosen(t0, "my.fox");
    watch.reported(c.report);
    EXPECT_EQ(describe(watch.check(t0 + 60s)), "none") << c.what;
  }
}

TEST(StageWatch, APageThatEndsAndIsNotLoadedAgainGivesWayToo) {
  const auto t0 = Clock::now();
  StageWatch watch = showing_bolt(t0);
  EXPECT_EQ(watch.page_ended(t0 + 10s, "vask.bolt"), t0 + 40s);
  // Loaded again, it has its own time from the new start.
  EXPECT_EQ(watch.page_started(t0 + 11s, "vask.bolt"), t0 + 41s);
  EXPECT_EQ(describe(watch.check(t0 + 40s)), "none");
  EXPECT_EQ(describe(watch.check(t0 + 41s)), "vask.bolt -> vask.miso3d");
}

TEST(StageWatch, WithoutALimitNothingIsGivenUp) {
  StageWatch watch;
  const auto t0 = Clock::now();
  EXPECT_EQ(watch.page_started(t0, "my.fox"), std::nullopt);
  EXPECT_EQ(watch.page_ended(t0, "my.fox"), std::nullopt);
  EXPECT_EQ(describe(watch.check(t0 + 1h)), "none");
}

TEST(ChosenCharacter, ReadsTheSettingAsThePageDoes) {
  EXPECT_EQ(chosen_character(Json{{"character", "vask.bolt"}}), "vask.bolt");
  for (const Json& settings : {Json::object(), Json{{"character", 3}}, Json{{"character", "Vask.Bolt"}},
                               Json{{"character", "ab"}}, Json{{"character", ".hidden"}}, Json{{"character", "a b c"}},
                               Json{{"character", std::string(65, 'a')}}, Json(nullptr)})
    EXPECT_EQ(chosen_character(settings), "vask.miso3d") << settings.dump();
}

// The limit the watch runs with in these tests: none, or no time at all.
class WatchingNeighbours : public RecordingNeighbours {
 public:
  std::optional<std::chrono::milliseconds> stalled_load_limit() override { return limit; }
  std::optional<std::chrono::milliseconds> limit;
};

class AvatarPage : public CoreFixture {
 protected:
  void SetUp() override {
    CoreFixture::SetUp();
    neighbours = watching;
  }
  std::shared_ptr<WatchingNeighbours> watching = std::make_shared<WatchingNeighbours>();
};

TEST_F(AvatarPage, APageThatEndsReportsNoCharacterUntilItShowsOneAgain) {
  auto core = start();
  ASSERT_TRUE(core);
  const std::string shown =
      R"({"character":{"id":"vask.miso","name":"Miso","author":"Vask","version":"1.0.0"},"params":[{"id":"eyeX","min":-1,"max":1,"default":0}],)"
      R"("palette":[],"slots":[],"expressions":[{"id":"happy","label":"Happy"}],"motions":[],"expression":"happy","error":null,)"
      R"("characters":[{"id":"vask.miso","name":"Miso"},{"id":"vask.bolt","name":"Bolt"}]})";
  invoke(core, "report_state", R"({"state": )" + shown + "}", "avatar");

  on_window_event(*core, "settings", shell::WindowEventKind::PageEnded);  // another window's page
  EXPECT_EQ(invoke(core, "get_state").data, shown);

  shell.clear_emitted();
  on_window_event(*core, "avatar", shell::WindowEventKind::PageEnded);
  const std::string none = R"({"character":null,"params":[],"palette":[],"slots":[],"expressions":[],"motions":[],)"
                           R"("expression":null,"error":null,"characters":[{"id":"vask.miso","name":"Miso"},{"id":"vask.bolt","name":"Bolt"}]})";
  EXPECT_EQ(invoke(core, "get_state").data, none);
  auto events = shell.emitted("vask://state");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].payload_json, none);

  invoke(core, "report_state", R"({"state": )" + shown + "}", "avatar");
  EXPECT_EQ(invoke(core, "get_state").data, shown);
}

TEST_F(AvatarPage, AStalledLoadChoosesTheCharacterBeforeItAndStartsThePageAgain) {
  watching->limit = 0ms;
  auto core = start();
  ASSERT_TRUE(core);
  invoke(core, "report_state", R"({"state": {"character": {"id": "vask.miso"}, "error": null}})", "avatar");
  ASSERT_EQ(invoke(core, "set_config", R"({"patch": {"character": "vask.bolt"}})").kind, shell::IpcReply::Kind::Json);
  ASSERT_FALSE(shell.delayed().empty());

  // From here the test's thread is the main thread: what the give-up posts runs in run_posted().
  shell.set_run_posted_immediately(false);
  shell.run_delayed();
  ASSERT_TRUE(vellora::testing::wait_until([&] {
    shell.run_posted();
    return !shell.restarts().empty();
  }));
  const auto restarts = shell.restarts();
  ASSERT_EQ(restarts.size(), 1u);
  EXPECT_EQ(restarts[0].label, "avatar");
  EXPECT_EQ(restarts[0].url, "index.html?stalled=vask.bolt");
  EXPECT_EQ(Json::parse(read_file(config_file()))["character"], "vask.miso");
}

TEST_F(AvatarPage, ACharacterThatShowsIsNotGivenUp) {
  watching->limit = 0ms;
  auto core = start();
  ASSERT_TRUE(core);
  invoke(core, "set_config", R"({"patch": {"character": "vask.bolt"}})");
  invoke(core, "report_state", R"({"state": {"character": {"id": "vask.bolt"}, "error": null}})", "avatar");
  shell.run_delayed();
  EXPECT_TRUE(shell.restarts().empty());
  EXPECT_EQ(Json::parse(read_file(config_file()))["character"], "vask.bolt");
}

}  // namespace
}  // namespace vellora::core::testing
