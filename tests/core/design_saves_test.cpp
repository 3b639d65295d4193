// An agent's design is answered once the avatar page has stored it and the settings choose it, and
// with the reason when that cannot happen.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <string>

#include "core/design_saves.hpp"

namespace vellora::core {
namespace {

using namespace std::chrono_literals;

// One save on a thread of its own, as the MCP server's thread makes it.
class PendingSave {
 public:
  PendingSave(DesignSaves& saves, std::string name, DesignSaves::Clock::duration limit = 120s) {
    result_ = std::async(std::launch::async, [this, &saves, name = std::move(name), limit] {
      return saves.save(name, [this] { sent_.set_value(); }, [this] { return chosen(); }, limit);
    });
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

TEST(DesignSaves, NoStepWithinTheLimitEndsTheWait) {
  DesignSaves saves;
  saves.page_reported();
  PendingSave save(saves, "Pip", 50ms);
  ASSERT_TRUE(save.sent());
  EXPECT_EQ(save.outcome(), kDesignNoAnswer);
}

}  // namespace
}  // namespace vellora::core
