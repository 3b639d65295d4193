#include "app/single_instance.hpp"

#include <fcntl.h>
#include <glib-unix.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>

#include "common/bounded_json.hpp"
#include "common/read_file.hpp"

namespace vellora::app {
namespace {

constexpr std::size_t MAX_MESSAGE = 64 * 1024;

std::string system_error(const std::string& what) { return what + ": " + std::strerror(errno); }

Expected<sockaddr_un> socket_address(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.empty() || path[0] != '/') return fail("not a socket path: " + path);
  if (path.size() >= sizeof(address.sun_path)) return fail("socket path is too long: " + path);
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

// The socket path the running copy wrote into the lock file ("" while it has not yet).
std::string read_socket_path(const std::string& lock_file) {
  auto read = read_file_at_most(lock_file, sizeof(sockaddr_un::sun_path) + 1, Links::refuse);
  if (!read || read->empty()) return {};
  const std::string& text = *read;
  auto end = text.find('\n');
  return end == std::string::npos ? std::string() : text.substr(0, end);  // a whole line, or nothing yet
}

// The system's temporary folder: $TMPDIR when it is an absolute path short enough for a socket
// address inside a folder of ours there, else /tmp.
std::string temporary_folder(std::size_t room_needed) {
  const char* tmpdir = std::getenv("TMPDIR");
  if (tmpdir && tmpdir[0] == '/' && std::strlen(tmpdir) + room_needed < sizeof(sockaddr_un::sun_path)) {
    std::string folder = tmpdir;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
  }
  return "/tmp";
}

// A folder of this user that no one else may enter, and not a link to one.
bool is_private_folder(const std::string& folder) {
  struct stat info {};
  return lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == getuid() &&
         (info.st_mode & 077) == 0;
}

struct SocketFolder {
  std::string path;
  bool made_fresh = false;
};

// The fixed private folder "<identifier>-<uid>" in the temporary folder. Anyone may have made that
// name first (another user, or with a mode that lets others in): then a fresh folder of our own with
// an unguessable name, which second launches find through the lock file. The fresh folder an earlier
// run recorded there is used again rather than making one at every start.
Expected<SocketFolder> private_tmp_folder(std::string_view identifier, std::string_view socket_name,
                                          const std::string& lock_file) {
  const std::string name = std::string(identifier) + "-" + std::to_string(getuid());
  const std::string base = temporary_folder(1 + name.size() + 7 + 1 + socket_name.size());
  const std::string fixed = base + "/" + name;
  if (mkdir(fixed.c_str(), 0700) != 0 && errno != EEXIST) return fail(system_error("cannot create " + fixed));
  if (is_private_folder(fixed)) return SocketFolder{fixed};

  const std::filesystem::path earlier = std::filesystem::path(read_socket_path(lock_file)).parent_path();
  if (earlier.parent_path() == base && earlier.filename().string().starts_with(name + "-") &&
      is_private_folder(earlier.string()))
    return SocketFolder{earlier.string()};
  std::string fresh = fixed + "-XXXXXX";
  if (!mkdtemp(fresh.data())) return fail(system_error("cannot create a private folder in " + base));
  return SocketFolder{fresh, true};
}

// 64-bit FNV-1a: a short, stable name for a folder path.
std::string path_digest(const std::string& text) {
  std::uint64_t hash = 0xcbf29ce484222325u;
  for (unsigned char c : text) hash = (hash ^ c) * 0x100000001b3u;
  char digits[17];
  std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hash));
  return digits;
}

bool create_parent_folders(const std::filesystem::path& file) {
  std::error_code error;
  const auto parent = file.parent_path();
  if (std::filesystem::is_directory(parent, error)) return true;
  if (!create_parent_folders(parent)) return false;
  return mkdir(parent.c_str(), 0700) == 0 || errno == EEXIST;
}

std::string compact(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The message line, within what the running copy takes: the arguments change nothing there, so those
// that do not fit are left out rather than the whole hand-over refused.
std::string hand_over_text(const HandOver& message) {
  nlohmann::json json{{"cwd", message.cwd}, {"args", nlohmann::json::array()}};
  std::size_t size = compact(json).size() + 1;  // with the line break
  for (const auto& arg : message.args) {
    const std::size_t more = compact(arg).size() + 1;  // with a comma
    if (size + more > MAX_MESSAGE) break;
    json["args"].push_back(arg);
    size += more;
  }
  return compact(json) + "\n";
}

}  // namespace

bool runtime_folder_usable(const std::string& folder, std::string_view socket_name, uid_t uid) {
  if (folder.empty() || folder[0] != '/') return false;
  if (folder.size() + 1 + socket_name.size() >= sizeof(sockaddr_un::sun_path)) return false;
  struct stat info {};
  if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != uid) return false;
  return (info.st_mode & S_IRWXU) == S_IRWXU && access(folder.c_str(), W_OK | X_OK) == 0;
}

Expected<InstancePaths> instance_paths(const std::filesystem::path& data_folder) {
  const std::string identifier = data_folder.filename().string();
  const std::string lock_file = data_folder.string() + ".lock";
  const std::string socket_name = identifier + "-" + path_digest(lock_file) + ".sock";
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime_folder_usable(runtime, socket_name, getuid()))
    return InstancePaths{lock_file, runtime + ("/" + socket_name), ""};
  auto tmp = private_tmp_folder(identifier, socket_name, lock_file);
  if (!tmp) return fail(tmp.error());
  return InstancePaths{lock_file, tmp->path + "/" + socket_name, tmp->made_fresh ? tmp->path : std::string()};
}

Expected<std::unique_ptr<InstanceGuard>> InstanceGuard::claim(const InstancePaths& paths) {
  auto claimed = claim_lock(paths);
  // A folder made for this launch's socket serves no one when another copy runs (it is empty).
  if ((!claimed || !*claimed) && !paths.made_folder.empty()) rmdir(paths.made_folder.c_str());
  return claimed;
}

Expected<std::unique_ptr<InstanceGuard>> InstanceGuard::claim_lock(const InstancePaths& paths) {
  if (!create_parent_folders(paths.lock_file)) return fail(system_error("cannot create the folder of " + paths.lock_file));
  // Not waiting: a device or named pipe under the lock's name would hold open() for good.
  int lock_fd = open(paths.lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (lock_fd < 0) return fail(system_error("cannot open " + paths.lock_file));
  struct stat lock_info {};
  if (fstat(lock_fd, &lock_info) != 0 || !S_ISREG(lock_info.st_mode)) {
    close(lock_fd);
    return fail("cannot lock " + paths.lock_file + ": " + kNotARegularFile);
  }
  if (flock(lock_fd, LOCK_EX | LOCK_NB) != 0) {
    int error = errno;
    close(lock_fd);
    if (error == EWOULDBLOCK) return std::unique_ptr<InstanceGuard>();
    errno = error;
    return fail(system_error("cannot lock " + paths.lock_file));
  }
  auto address = socket_address(paths.socket);
  if (!address) {
    close(lock_fd);
    return fail(address.error());
  }
  // We hold the lock, so a socket file left here belongs to a copy that has ended.
  unlink(paths.socket.c_str());
  int listen_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  mode_t old_mask = umask(077);
  bool bound = listen_fd >= 0 && bind(listen_fd, reinterpret_cast<sockaddr*>(&*address), sizeof(sockaddr_un)) == 0;
  umask(old_mask);
  // Second launches find the socket through the lock file, whatever their own runtime folder.
  const std::string line = paths.socket + "\n";
  const bool named = ftruncate(lock_fd, 0) == 0 &&
                     pwrite(lock_fd, line.data(), line.size(), 0) == static_cast<ssize_t>(line.size());
  if (!bound || ::listen(listen_fd, 8) != 0 || !named) {
    std::string text = system_error("cannot listen on " + paths.socket);
    if (listen_fd >= 0) close(listen_fd);
    close(lock_fd);
    return fail(text);
  }
  return std::unique_ptr<InstanceGuard>(new InstanceGuard(lock_fd, listen_fd, paths.socket));
}

bool InstanceGuard::hand_over(const std::string& lock_file, const HandOver& message, int attempts,
                              std::chrono::milliseconds interval, std::chrono::milliseconds reply_timeout) {
  const std::string text = hand_over_text(message);
  for (int attempt = 0; attempt < attempts; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(interval);
    // The running copy may not have named its socket yet: read the lock file at every attempt.
    auto address = socket_address(read_socket_path(lock_file));
    if (!address) continue;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) continue;
    ucred peer{};
    socklen_t length = sizeof peer;
    if (connect(fd, reinterpret_cast<sockaddr*>(&*address), sizeof(sockaddr_un)) != 0 ||
        getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != getuid()) {
      close(fd);
      continue;
    }
    timeval timeout{static_cast<time_t>(reply_timeout.count() / 1000), static_cast<suseconds_t>((reply_timeout.count() % 1000) * 1000)};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    std::size_t sent = 0;
    while (sent < text.size()) {
      ssize_t n = send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
    char reply[8];
    ssize_t n = sent == text.size() ? recv(fd, reply, sizeof reply, 0) : -1;
    close(fd);
    return n > 0;
  }
  return false;
}

void InstanceGuard::listen(std::function<void(HandOver)> on_second) {
  on_second_ = std::move(on_second);
  if (!listen_source_)
    listen_source_ = g_unix_fd_add(listen_fd_, G_IO_IN, &on_accept, this);
}

gboolean InstanceGuard::on_accept(gint fd, GIOCondition, gpointer self) {
  auto* guard = static_cast<InstanceGuard*>(self);
  for (;;) {
    int client = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (client < 0) break;
    // Only this user's own processes may hand over.
    ucred peer{};
    socklen_t length = sizeof peer;
    if (getsockopt(client, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != getuid()) {
      close(client);
      continue;
    }
    Connection& connection = guard->connections_[client];
    connection.source = g_unix_fd_add(client, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                                      &on_readable, guard);
  }
  return G_SOURCE_CONTINUE;
}

gboolean InstanceGuard::on_readable(gint fd, GIOCondition, gpointer self) {
  auto* guard = static_cast<InstanceGuard*>(self);
  auto it = guard->connections_.find(fd);
  if (it == guard->connections_.end()) return G_SOURCE_REMOVE;
  char buffer[4096];
  for (;;) {
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n > 0) {
      it->second.buffer.append(buffer, static_cast<std::size_t>(n));
      if (it->second.buffer.size() > MAX_MESSAGE) {
        guard->finish_connection(fd, false);
        return G_SOURCE_REMOVE;
      }
      if (it->second.buffer.find('\n') != std::string::npos) {
        guard->finish_connection(fd, true);
        return G_SOURCE_REMOVE;
      }
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return G_SOURCE_CONTINUE;
    guard->finish_connection(fd, false);  // closed before a whole message
    return G_SOURCE_REMOVE;
  }
}

void InstanceGuard::finish_connection(int fd, bool complete) {
  auto node = connections_.extract(fd);
  std::optional<HandOver> message;
  if (complete) {
    auto json = parse_bounded_json_or_discarded<nlohmann::json>(
        std::string_view(node.mapped().buffer).substr(0, node.mapped().buffer.find('\n')));
    if (json.is_object()) {
      HandOver hand_over;
      if (auto cwd = json.find("cwd"); cwd != json.end() && cwd->is_string()) hand_over.cwd = *cwd;
      if (auto args = json.find("args"); args != json.end() && args->is_array())
        for (const auto& arg : *args)
          if (arg.is_string()) hand_over.args.push_back(arg);
      message = std::move(hand_over);
      send(fd, "ok\n", 3, MSG_NOSIGNAL);
    }
  }
  close(fd);  // the fd source is removed by returning G_SOURCE_REMOVE
  if (message && on_second_) on_second_(std::move(*message));
}

InstanceGuard::~InstanceGuard() {
  for (auto& [fd, connection] : connections_) {
    g_source_remove(connection.source);
    close(fd);
  }
  if (listen_source_) g_source_remove(listen_source_);
  if (listen_fd_ >= 0) {
    close(listen_fd_);
    unlink(socket_path_.c_str());
  }
  if (lock_fd_ >= 0) close(lock_fd_);
}

}  // namespace vellora::app
