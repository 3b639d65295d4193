// A writer process is killed at random moments while it saves patch after patch; "config.json"
// must always hold one complete document.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

#include "core/settings_store.hpp"
#include "core/startup_files.hpp"
#include "core_fixture.hpp"

namespace vellora::core::testing {
namespace {

[[noreturn]] void write_until_killed(const fs::path& config, int round) {
  Settings settings{config, load_settings(config).values, ""};
  for (int i = 0;; ++i) {
    const std::size_t length = 20000 + static_cast<std::size_t>(i % 7) * 3000;
    commit_patch(settings, Json{{"round", round}, {"i", i}, {"length", length}, {"blob", std::string(length, 'a' + i % 26)}});
  }
}

TEST(CrashSafety, KilledWriterNeverLeavesABrokenConfig) {
  TempFolder temp;
  const fs::path config = temp.path / "app.vellora.desktop" / "config.json";
  std::mt19937 random(std::random_device{}());
  int complete_rounds = 0;
  for (int round = 0; round < 40; ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) write_until_killed(config, round);
    // Kill at a random moment once saving is under way: a slow, loaded machine must not turn
    // every round into a kill before the first save.
    for (int waited = 0; round == 0 && !fs::exists(config) && waited < 5000; ++waited) ::usleep(1000);
    ::usleep(1000 + random() % 25000);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));

    if (!fs::exists(config)) continue;  // killed before the first save
    const std::string text = read_file(config);
    const auto document = Json::parse(text, nullptr, false);
    ASSERT_TRUE(document.is_object()) << "round " << round << ": " << text.substr(0, 80);
    ASSERT_EQ(document["blob"].get_ref<const std::string&>().size(), document["length"].get<std::size_t>());
    ASSERT_LE(document["round"].get<int>(), round);
    ++complete_rounds;
  }
  EXPECT_GT(complete_rounds, 30);
}

}  // namespace
}  // namespace vellora::core::testing
