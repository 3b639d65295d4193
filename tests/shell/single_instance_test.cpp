// The single-instance guard: one holder of the lock, a hand-over that reaches the running copy's
// main loop, and a second copy that gives up when nobody answers.
#include "app/single_instance.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <thread>

using namespace vellora::app;

namespace {
struct TempDir {
  std::string path;
  TempDir() {
    char pattern[] = "/tmp/vellora-instance-XXXXXX";
    path = mkdtemp(pattern);
  }
  ~TempDir() { std::filesystem::remove_all(path); }
};
}  // namespace

TEST(InstanceGuard, SecondCopyHandsOverToTheRunningOne) {
  TempDir dir;
  InstancePaths paths{dir.path + "/id.lock", dir.path + "/id.sock"};
  auto first = InstanceGuard::claim(paths);
  ASSERT_TRUE(first && *first);
  struct stat info {};
  ASSERT_EQ(stat(paths.socket.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 077, 0u) << "socket must be private";

  auto second = InstanceGuard::claim(paths);  // another open file description: the lock is taken
  ASSERT_TRUE(second);
  EXPECT_FALSE(*second);

  std::optional<HandOver> received;
  (*first)->listen([&](HandOver message) { received = std::move(message); });
  auto sent = std::async(std::launch::async, [&] {
    return InstanceGuard::hand_over(paths, HandOver{{"vellora", "a file.vask"}, "/home/x"});
  });
  while (sent.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) g_main_context_iteration(nullptr, FALSE);
  EXPECT_TRUE(sent.get());
  ASSERT_TRUE(received);
  EXPECT_EQ(received->cwd, "/home/x");
  EXPECT_EQ(received->args, (std::vector<std::string>{"vellora", "a file.vask"}));

  // When the first copy ends, the next launch takes over (the stale socket is replaced).
  first->reset();
  auto third = InstanceGuard::claim(paths);
  ASSERT_TRUE(third && *third);
}

TEST(InstanceGuard, HandOverGivesUpWhenNoCopyAnswers) {
  TempDir dir;
  InstancePaths paths{dir.path + "/id.lock", dir.path + "/id.sock"};
  auto began = std::chrono::steady_clock::now();
  EXPECT_FALSE(InstanceGuard::hand_over(paths, HandOver{}, 40, std::chrono::milliseconds(25)));
  auto took = std::chrono::steady_clock::now() - began;
  EXPECT_GE(took, std::chrono::milliseconds(900));  // about one second of looking
}

TEST(InstanceGuard, PathsUseTheRuntimeFolderOrAPrivateTmpFolder) {
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  std::string saved_value = saved ? saved : "";
  setenv("XDG_RUNTIME_DIR", "/run/user/1000", 1);
  auto paths = instance_paths("app.vellora.desktop");
  ASSERT_TRUE(paths);
  EXPECT_EQ(paths->lock_file, "/run/user/1000/app.vellora.desktop.lock");
  EXPECT_EQ(paths->socket, "/run/user/1000/app.vellora.desktop.sock");

  unsetenv("XDG_RUNTIME_DIR");
  std::string id = "vellora-test-" + std::to_string(getpid());
  auto fallback = instance_paths(id);
  ASSERT_TRUE(fallback);
  std::string folder = "/tmp/" + id + "-" + std::to_string(getuid());
  EXPECT_EQ(fallback->socket, folder + "/" + id + ".sock");
  struct stat info {};
  ASSERT_EQ(stat(folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  // A folder others can enter is not used.
  chmod(folder.c_str(), 0755);
  EXPECT_FALSE(instance_paths(id));
  rmdir(folder.c_str());
  if (saved) setenv("XDG_RUNTIME_DIR", saved_value.c_str(), 1);
}
