// An agent's design is answered once the avatar page has stored it and the settings choose it, and
// with the reason when that cannot happen.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <string>

#include "core/design_saves.hpp"
#include "core_fixture.hpp"

namespace vellora::core::testing {
namespace {

using namespace std::chrono_literals;

// One save on a thread of its own, as the MCP server's thread makes it.
class PendingSave {
 public:
  PendingSave(DesignSaves& saves, std::string name) : saves_(saves) {
    result_ = std::async(std::launch::async, [this, &saves, name = std::move(name)] {
      return saves.save(name, [this] { sent_.set_value(); }, [this] { return chosen(); });
    });
  }
  // No clock ends a save: one still waiting when a check failed is let go, so the test ends.
  ~PendingSave() {
    if (result_.valid() && result_.wait_for(0s) != std::future_status::ready) saves_.page_restarting();
  }
  // Whether the command went out; a save refused at once never sends it.
  bool sent() { return sent_.get_future().wait_for(60s) == std::future_status::ready; }
  void choose(std::string id) {
    std::lock_guard lock(mutex_);
    chosen_ = std::move(id);
  }
  std::string outcome() {
    if (result_.wait_for(60s) != std::future_status::ready) return "still waiting";
    auto result = result_.get();
    return result ? "saved" : result.error();
  }

 private:
  std::string chosen() {
    std::lock_guard lock(mutex_);
    return chosen_;
  }
  DesignSaves& saves_;
  std::promise<void> sent_;
  std::mutex mutex_;
  std::string chosen_ = "vask.miso3d";
  std::future<Expected<void>> result_;
};

TEST(DesignSaves, SavedOnceImportedAndChosen) {
  DesignSaves saves;
  saves.page_reported();
  PendingSave save(saves, "Pip");
  ASSERT_TRUE(save.sent());
  saves.import_started("Pip");
  saves.import_ended("my.other", "Other", std::nullopt);  // another design's import counts for nothing
  saves.import_ended("my.pip", "Pip", std::nullopt);
  saves.settings_saved();  // a change that does not choose it yet
  save.choose("my.pip");
  saves.settings_saved();
  EXPECT_EQ(save.outcome(), "saved");
}

TEST(DesignSaves, AlreadyChosenIsSavedWithTheImport) {
  DesignSaves saves;
  saves.page_reported();
  PendingSave save(saves, "Pip");
  save.choose("my.pip");
  ASSERT_TRUE(save.sent());
  saves.import_ended("my.pip", "Pip", std::nullopt);
  EXPECT_EQ(save.outcome(), "saved");
}

TEST(DesignSaves, RefusalsAndFailuresSayWhy) {
  {
    DesignSaves saves;  // the page has not reported: it may not listen yet
    PendingSave save(saves, "Pip");
    EXPECT_EQ(save.outcome(), kDesignPageNotReady);
  }
  {
    DesignSaves saves;
    saves.page_reported();
    PendingSave save(saves, "Pip");
    ASSERT_TRUE(save.sent());
    saves.import_ended("my.pip", "Pip", "That file is too large.");
    EXPECT_EQ(save.outcome(), "That file is too large.");
  }
  {
    DesignSaves saves;
    saves.page_reported();
    PendingSave save(saves, "Pip");
    ASSERT_TRUE(save.sent());
    saves.page_restarting();
    EXPECT_EQ(save.outcome(), kDesignPageGone);
    PendingSave after(saves, "Pip");  // and the page listens again only once it reports
    EXPECT_EQ(after.outcome(), kDesignPageNotReady);
  }
  {
    DesignSaves saves;
    saves.page_restarting();
    saves.page_reported();  // sent by the page that went, come in after the next one started
    PendingSave save(saves, "Pip");
    ASSERT_TRUE(save.sent());
    saves.command_not_taken("Pip");  // the new page has no listener yet
    EXPECT_EQ(save.outcome(), kDesignPageNotReady);
    PendingSave after(saves, "Pip");  // not sent again before the page reports
    EXPECT_EQ(after.outcome(), kDesignPageNotReady);
  }
  {
    DesignSaves saves;
    saves.page_reported();
    PendingSave first(saves, "Pip");
    ASSERT_TRUE(first.sent());
    PendingSave second(saves, "Bo");
    EXPECT_EQ(second.outcome(), kDesignBusy);
    first.choose("my.pip");
    saves.import_ended("my.pip", "Pip", std::nullopt);
    EXPECT_EQ(first.outcome(), "saved");
  }
}

TEST(DesignSaves, ThePagesReportOfTheDesignsFailureEndsTheWait) {
  DesignSaves saves;
  saves.page_reported();
  PendingSave save(saves, "Pip");
  ASSERT_TRUE(save.sent());
  saves.design_failed("Bo", "Another design failed.");
  saves.design_failed("Pip", "That design could not be built.");
  EXPECT_EQ(save.outcome(), "That design could not be built.");
}

// A page that keeps answering its heartbeat while the design makes no step has dropped it; a page
// busy building it does not answer, and no clock ends the wait.
TEST(DesignSaves, AWholeHangLimitOfAnswersWithoutAStepEndsTheWait) {
  DesignSaves saves;
  saves.page_reported();
  PendingSave save(saves, "Pip");
  ASSERT_TRUE(save.sent());
  for (int i = 0; i < 2; ++i) saves.page_answered(3);
  saves.import_started("Pip");  // a step: the count starts again
  for (int i = 0; i < 2; ++i) saves.page_answered(3);
  save.choose("my.pip");
  saves.import_ended("my.pip", "Pip", std::nullopt);
  EXPECT_EQ(save.outcome(), "saved");

  PendingSave dropped(saves, "Bo");
  ASSERT_TRUE(dropped.sent());
  for (int i = 0; i < 3; ++i) saves.page_answered(3);
  EXPECT_EQ(dropped.outcome(), kDesignNoAnswer);
}

// The avatar page's window events as the application hooks pass them on.
class DesignPage : public CoreFixture {};

TEST_F(DesignPage, ACrashDuringTheWaitSaysThePageWentAndTheNextSaveWaitsForItsReport) {
  auto core = start();
  ASSERT_TRUE(core);
  core->design_saves.page_reported();
  PendingSave save(core->design_saves, "Pip");
  ASSERT_TRUE(save.sent());
  follow_avatar_page(*core, "avatar", shell::WindowEventKind::PageCrashed);
  EXPECT_EQ(save.outcome(), kDesignPageGone);
  PendingSave after(core->design_saves, "Pip");
  EXPECT_EQ(after.outcome(), kDesignPageNotReady) << "sent to a page that is gone";
}

}  // namespace
}  // namespace vellora::core::testing
