#pragma once
// One running copy per data folder: every launch that would share "config.json" finds the running
// copy, whatever its $XDG_RUNTIME_DIR. A lock file beside the data folder says who runs and names the
// Unix-domain socket that takes the hand-over of a second launch; the socket itself lives in the
// running copy's $XDG_RUNTIME_DIR (else a private folder in the temporary folder).
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <glib.h>
#include <sys/types.h>

#include "common/expected.hpp"

namespace vellora::app {

struct InstancePaths {
  std::string lock_file;    // "<data folder>.lock": the data folder itself is left for set-up to create
  std::string socket;       // where this launch listens if it becomes the running copy
  std::string made_folder;  // a fresh folder made for `socket` alone ("" when none was made)
};

// Paths for the data folder; the socket's name is made from the folder's, so copies on other data
// folders listen beside it. The socket goes into $XDG_RUNTIME_DIR when that folder can take it, else
// into the private fallback folder "<identifier>-<uid>" in the temporary folder ($TMPDIR or /tmp),
// made 0700. When someone else has taken that name, into a fresh private folder beside it.
Expected<InstancePaths> instance_paths(const std::filesystem::path& data_folder);

// Whether `folder` ($XDG_RUNTIME_DIR) can take the socket named `socket_name`: an absolute path to a
// folder of `uid` that its owner may enter and write, short enough for a socket address with the
// name. A stale value (after su or sudo -E), a missing folder or a long path is no reason not to start.
bool runtime_folder_usable(const std::string& folder, std::string_view socket_name, uid_t uid);

struct HandOver {
  std::vector<std::string> args;
  std::string cwd;
};

class InstanceGuard {
 public:
  // The guard when this is the first copy (it listens on `paths.socket` and writes that path into
  // the lock file); nullptr when another copy holds the lock.
  static Expected<std::unique_ptr<InstanceGuard>> claim(const InstancePaths& paths);

  // In a second copy: sends the hand-over to the running copy named in `lock_file`. Looks for it
  // `attempts` times, `interval` apart, and waits at most `reply_timeout` for it to take the message.
  // Only a copy run by this user is sent anything. False when no running copy answered.
  static bool hand_over(const std::string& lock_file, const HandOver& message, int attempts = 40,
                        std::chrono::milliseconds interval = std::chrono::milliseconds(25),
                        std::chrono::milliseconds reply_timeout = std::chrono::seconds(10));

  // Serves second launches from the default GLib main context; `on_second` runs on that thread.
  void listen(std::function<void(HandOver)> on_second);

  ~InstanceGuard();
  InstanceGuard(const InstanceGuard&) = delete;
  InstanceGuard& operator=(const InstanceGuard&) = delete;

 private:
  InstanceGuard(int lock_fd, int listen_fd, std::string socket_path)
      : lock_fd_(lock_fd), listen_fd_(listen_fd), socket_path_(std::move(socket_path)) {}
  static Expected<std::unique_ptr<InstanceGuard>> claim_lock(const InstancePaths& paths);
  static gboolean on_accept(gint fd, GIOCondition condition, gpointer self);
  static gboolean on_readable(gint fd, GIOCondition condition, gpointer self);
  void finish_connection(int fd, bool complete);

  int lock_fd_ = -1;
  int listen_fd_ = -1;
  unsigned listen_source_ = 0;
  std::string socket_path_;
  std::function<void(HandOver)> on_second_;
  struct Connection {
    unsigned source = 0;
    std::string buffer;
  };
  std::map<int, Connection> connections_;
};

}  // namespace vellora::app
