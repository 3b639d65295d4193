#pragma once
// One running copy per user: a lock file says who runs, a Unix-domain socket beside it takes the
// hand-over of a second launch. Both live in $XDG_RUNTIME_DIR (else a private folder under /tmp).
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <glib.h>

#include "common/expected.hpp"

namespace vellora::app {

struct InstancePaths {
  std::string lock_file;
  std::string socket;
};

// Paths for `identifier`; the /tmp fallback folder is made 0700 and must belong to this user.
Expected<InstancePaths> instance_paths(std::string_view identifier);

struct HandOver {
  std::vector<std::string> args;
  std::string cwd;
};

class InstanceGuard {
 public:
  // The guard when this is the first copy; nullptr when another copy holds the lock.
  static Expected<std::unique_ptr<InstanceGuard>> claim(const InstancePaths& paths);

  // In a second copy: sends the hand-over to the running copy. Looks for it `attempts` times,
  // `interval` apart, and waits at most `reply_timeout` for it to take the message. False when no
  // running copy answered.
  static bool hand_over(const InstancePaths& paths, const HandOver& message, int attempts = 40,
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
