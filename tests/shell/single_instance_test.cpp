// The single-instance guard: one holder of the lock per data folder, a hand-over that reaches the
// running copy's main loop whatever the second launch's runtime folder, and a second copy that gives
// up when nobody answers.
#include "app/single_instance.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <thread>

using namespace vellora::app;
namespace fs = std::filesystem;

namespace {
struct TempDir {
  std::string path;
  TempDir() {
    char pattern[] = "/tmp/vellora-instance-XXXXXX";
    path = mkdtemp(pattern);
  }
  ~TempDir() { fs::remove_all(path); }
};

// Sets an environment variable (or unsets it, for nullptr) while it lives.
struct Environment {
  std::string name;
  std::optional<std::string> saved;
  Environment(std::string variable, const char* value) : name(std::move(variable)) {
    if (const char* old = std::getenv(name.c_str())) saved = old;
    if (value) setenv(name.c_str(), value, 1);
    else unsetenv(name.c_str());
  }
  ~Environment() {
    if (saved) setenv(name.c_str(), saved->c_str(), 1);
    else unsetenv(name.c_str());
  }
};
struct RuntimeDir : Environment {
  explicit RuntimeDir(const char* value) : Environment("XDG_RUNTIME_DIR", value) {}
};

InstancePaths paths_under(const char* runtime_dir, const fs::path& data_folder) {
  RuntimeDir runtime(runtime_dir);
  auto paths = instance_paths(data_folder);
  if (!paths) throw std::runtime_error(paths.error());
  return *paths;
}

// Runs the default main context until the hand-over ends.
bool hand_over_while_serving(const std::string& lock_file, const HandOver& message) {
  auto sent = std::async(std::launch::async, [&] { return InstanceGuard::hand_over(lock_file, message); });
  while (sent.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) g_main_context_iteration(nullptr, FALSE);
  return sent.get();
}
}  // namespace

TEST(InstanceGuard, SecondCopyHandsOverToTheRunningOne) {
  TempDir dir;
  const InstancePaths paths = paths_under(dir.path.c_str(), fs::path(dir.path) / "share" / "app.vellora.desktop");
  auto first = InstanceGuard::claim(paths);
  ASSERT_TRUE(first && *first);
  struct stat info {};
  ASSERT_EQ(stat(paths.socket.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 077, 0u) << "socket must be private";
  ASSERT_EQ(stat(paths.lock_file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 077, 0u) << "lock file must be private";

  auto second = InstanceGuard::claim(paths);  // another open file description: the lock is taken
  ASSERT_TRUE(second);
  EXPECT_FALSE(*second);

  std::optional<HandOver> received;
  (*first)->listen([&](HandOver message) { received = std::move(message); });
  EXPECT_TRUE(hand_over_while_serving(paths.lock_file, HandOver{{"vellora", "a file.vask"}, "/home/x"}));
  ASSERT_TRUE(received);
  EXPECT_EQ(received->cwd, "/home/x");
  EXPECT_EQ(received->args, (std::vector<std::string>{"vellora", "a file.vask"}));

  // When the first copy ends, the next launch takes over (the stale socket is replaced).
  first->reset();
  auto third = InstanceGuard::claim(paths);
  ASSERT_TRUE(third && *third);
}

TEST(InstanceGuard, LaunchesOnOneDataFolderFindEachOtherWhateverTheirRuntimeFolder) {
  TempDir dir;
  const fs::path data_folder = fs::path(dir.path) / "share" / "app.vellora.desktop";
  const std::string runtime_a = dir.path + "/run-a", runtime_b = dir.path + "/run-b";
  fs::create_directories(runtime_a);
  fs::create_directories(runtime_b);
  auto first = InstanceGuard::claim(paths_under(runtime_a.c_str(), data_folder));
  ASSERT_TRUE(first && *first);
  // The data folder itself is left alone, so that set-up can still copy the legacy folder into place.
  EXPECT_FALSE(fs::exists(data_folder));

  int received = 0;
  (*first)->listen([&](HandOver) { ++received; });
  for (const char* runtime : {runtime_b.c_str(), static_cast<const char*>(nullptr)}) {
    const InstancePaths second = paths_under(runtime, data_folder);
    auto claimed = InstanceGuard::claim(second);
    ASSERT_TRUE(claimed);
    EXPECT_FALSE(*claimed) << (runtime ? runtime : "no runtime folder");
    EXPECT_TRUE(hand_over_while_serving(second.lock_file, HandOver{}));
  }
  EXPECT_EQ(received, 2);

  // Another data folder is another copy, listening beside the first.
  auto other = InstanceGuard::claim(paths_under(runtime_a.c_str(), fs::path(dir.path) / "other" / "app.vellora.desktop"));
  ASSERT_TRUE(other);
  EXPECT_TRUE(*other);
}

TEST(InstanceGuard, AnUnusableRuntimeFolderGivesWayToThePrivateOne) {
  TempDir dir;
  const std::string name = "app.vellora.desktop-0123456789abcdef.sock";
  const std::string own = dir.path + "/run", file = dir.path + "/file", locked = dir.path + "/locked";
  const std::string long_path = dir.path + "/" + std::string(70 - dir.path.size() - 1, 'r');  // 70 characters
  for (const auto& folder : {own, long_path, locked}) fs::create_directories(folder);
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
  std::ofstream(file) << "not a folder";
  struct Case {
    std::string folder;
    uid_t uid;
    bool usable;
  };
  const Case cases[] = {
      {own, getuid(), true},
      {"/nonexistent/run", getuid(), false},  // stale, as after su or sudo -E
      {file, getuid(), false},
      {own, getuid() + 1, false},  // another user's
      {locked, getuid(), false},   // its owner may not write
      {long_path, getuid(), false},
      {"run/relative", getuid(), false},
      {"", getuid(), false},
  };
  for (const auto& c : cases) EXPECT_EQ(runtime_folder_usable(c.folder, name, c.uid), c.usable) << c.folder;

  // Such a folder in XDG_RUNTIME_DIR is no reason not to start: the socket goes to the private
  // fallback folder, and second launches still find it through the lock file.
  const std::string tmp = dir.path + "/tmp";
  fs::create_directory(tmp);
  Environment tmpdir("TMPDIR", tmp.c_str());
  const std::string fallback = tmp + "/app.vellora.desktop-" + std::to_string(getuid()) + "/";
  for (const auto& runtime : {std::string("/nonexistent/run"), file, long_path}) {
    const InstancePaths paths = paths_under(runtime.c_str(), fs::path(dir.path) / "share" / "app.vellora.desktop");
    EXPECT_EQ(paths.socket.rfind(fallback, 0), 0u) << runtime << ": " << paths.socket;
    auto guard = InstanceGuard::claim(paths);
    ASSERT_TRUE(guard) << runtime << ": " << guard.error();
    EXPECT_TRUE(*guard);
  }
}

TEST(InstanceGuard, HandOverGivesUpWhenNoCopyAnswers) {
  TempDir dir;
  auto began = std::chrono::steady_clock::now();
  EXPECT_FALSE(InstanceGuard::hand_over(dir.path + "/id.lock", HandOver{}, 40, std::chrono::milliseconds(25)));
  auto took = std::chrono::steady_clock::now() - began;
  EXPECT_GE(took, std::chrono::milliseconds(900));  // about one second of looking
}

TEST(InstanceGuard, PathsUseTheRuntimeFolderOrAPrivateTmpFolder) {
  TempDir runtime;
  const fs::path data_folder = "/home/u/.local/share/app.vellora.desktop";
  const InstancePaths paths = paths_under(runtime.path.c_str(), data_folder);
  EXPECT_EQ(paths.lock_file, "/home/u/.local/share/app.vellora.desktop.lock");
  EXPECT_TRUE(paths.socket.starts_with(runtime.path + "/app.vellora.desktop-")) << paths.socket;
  EXPECT_TRUE(paths.socket.ends_with(".sock"));
  EXPECT_NE(paths_under(runtime.path.c_str(), "/elsewhere/app.vellora.desktop").socket, paths.socket);

  // Without a runtime folder: "<identifier>-<uid>" in $TMPDIR, or in /tmp when a socket address
  // could not hold a path in $TMPDIR.
  std::string id = "vellora-test-" + std::to_string(getpid());
  const std::string name = id + "-" + std::to_string(getuid());
  const std::string long_tmp = runtime.path + "/" + std::string(60, 't');
  fs::create_directories(long_tmp);
  for (const auto& [tmpdir, folder] : {std::pair{runtime.path + "/", runtime.path + "/" + name},
                                       std::pair{long_tmp, "/tmp/" + name}}) {
    Environment tmp("TMPDIR", tmpdir.c_str());
    const InstancePaths fallback = paths_under(nullptr, fs::path("/home/u") / id);
    EXPECT_TRUE(fallback.socket.starts_with(folder + "/" + id + "-")) << fallback.socket;
    EXPECT_EQ(fallback.made_folder, "");
    struct stat info {};
    ASSERT_EQ(stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    rmdir(folder.c_str());
  }
}

// Anyone may make the fixed fallback folder first. Whatever stands there, this user's launches start
// with a fresh private folder beside it, find each other through the lock file, and make no more
// folders than the first launch's one.
TEST(InstanceGuard, ASquattedFallbackFolderGivesWayToAFreshPrivateOne) {
  TempDir dir;
  const std::string tmp = dir.path + "/tmp", elsewhere = dir.path + "/elsewhere";
  fs::create_directory(tmp);
  fs::create_directory(elsewhere);
  fs::permissions(elsewhere, fs::perms::owner_all);
  Environment tmpdir("TMPDIR", tmp.c_str());
  const std::string fixed = tmp + "/app.vellora.desktop-" + std::to_string(getuid());
  struct Case {
    const char* what;
    std::function<void()> squat;
  };
  std::vector<Case> cases = {
      {"a folder open to everyone", [&] { mkdir(fixed.c_str(), 0700), chmod(fixed.c_str(), 0777); }},
      {"a link to a private folder", [&] { fs::create_directory_symlink(elsewhere, fixed); }},
      {"a file", [&] { std::ofstream(fixed) << "x"; }},
  };
  if (geteuid() == 0)
    cases.push_back({"another user's folder", [&] { mkdir(fixed.c_str(), 0700), chown(fixed.c_str(), 65534, 65534); }});
  for (const auto& c : cases) {
    c.squat();
    struct stat squatted {};
    ASSERT_EQ(lstat(fixed.c_str(), &squatted), 0) << c.what;
    const fs::path data_folder = fs::path(dir.path) / c.what / "app.vellora.desktop";

    const InstancePaths paths = paths_under(nullptr, data_folder);
    const std::string folder = fs::path(paths.socket).parent_path();
    EXPECT_TRUE(folder.starts_with(fixed + "-")) << c.what << ": " << paths.socket;
    EXPECT_EQ(paths.made_folder, folder) << c.what;
    struct stat info {};
    ASSERT_EQ(lstat(folder.c_str(), &info), 0) << c.what;
    EXPECT_TRUE(S_ISDIR(info.st_mode) && info.st_uid == getuid() && (info.st_mode & 0777) == 0700) << c.what;
    auto first = InstanceGuard::claim(paths);
    ASSERT_TRUE(first && *first) << c.what << ": " << (first ? "" : first.error());

    // A second launch reads the running copy's folder from the lock file and makes none of its own.
    int received = 0;
    (*first)->listen([&](HandOver) { ++received; });
    const InstancePaths second = paths_under(nullptr, data_folder);
    EXPECT_EQ(second.socket, paths.socket) << c.what;
    auto claimed = InstanceGuard::claim(second);
    ASSERT_TRUE(claimed && !*claimed) << c.what;
    EXPECT_TRUE(hand_over_while_serving(second.lock_file, HandOver{})) << c.what;
    EXPECT_EQ(received, 1) << c.what;
    // The next run on this data folder uses that folder again.
    first->reset();
    EXPECT_EQ(paths_under(nullptr, data_folder).socket, paths.socket) << c.what;

    struct stat after {};
    ASSERT_EQ(lstat(fixed.c_str(), &after), 0) << c.what;
    EXPECT_EQ(after.st_mode, squatted.st_mode) << c.what << ": the squatter's folder is left as it is";
    EXPECT_EQ(after.st_uid, squatted.st_uid) << c.what;
    fs::remove(fixed);
    fs::remove_all(folder);
  }
  // A launch that finds another copy running takes away the fresh folder it made.
  mkdir(fixed.c_str(), 0777), chmod(fixed.c_str(), 0777);
  const fs::path data_folder = fs::path(dir.path) / "racing" / "app.vellora.desktop";
  auto first = InstanceGuard::claim(paths_under(nullptr, data_folder));
  ASSERT_TRUE(first && *first);
  std::ofstream(data_folder.string() + ".lock", std::ios::trunc) << "";  // its socket not named yet
  const InstancePaths racing = paths_under(nullptr, data_folder);
  ASSERT_FALSE(racing.made_folder.empty());
  auto claimed = InstanceGuard::claim(racing);
  ASSERT_TRUE(claimed && !*claimed);
  EXPECT_FALSE(fs::exists(racing.made_folder));
}
