#include "shell/gtk/web_processes.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace vellora::shell {
namespace {

constexpr std::string_view kWebProcess = "WebKitWebProcess";

// The fields of /proc/<pid>/stat after the command name (which may itself hold ')'), or "".
std::string stat_fields(pid_t pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/stat";
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  char buffer[1024];
  const ssize_t size = ::read(fd, buffer, sizeof buffer - 1);
  ::close(fd);
  if (size <= 0) return {};
  const std::string text(buffer, static_cast<std::size_t>(size));
  const auto end_of_name = text.rfind(')');
  return end_of_name == std::string::npos ? std::string() : text.substr(end_of_name + 1);
}

// " S 1234 ..." -> the state letter and the parent's id.
bool read_state(pid_t pid, char& state, pid_t& parent) {
  const std::string fields = stat_fields(pid);
  return std::sscanf(fields.c_str(), " %c %d", &state, &parent) == 2;
}

bool is_web_process(pid_t pid) {
  std::error_code error;
  const auto exe = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
  return !error && exe.filename() == kWebProcess;
}

std::vector<pid_t> web_process_children() {
  std::vector<pid_t> found;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = static_cast<pid_t>(std::stol(name));
    char state = 0;
    pid_t parent = 0;
    if (read_state(pid, state, parent) && parent == ::getpid() && state != 'Z' && is_web_process(pid)) found.push_back(pid);
  }
  return found;
}

// A child that has ended stays a zombie until it is reaped; it runs no more.
bool still_running(pid_t pid) {
  char state = 0;
  pid_t parent = 0;
  return read_state(pid, state, parent) && state != 'Z';
}

}  // namespace

void end_web_processes(std::chrono::milliseconds grace) {
  const std::vector<pid_t> children = web_process_children();
  if (children.empty()) return;
  for (pid_t pid : children) ::kill(pid, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + grace;
  for (;;) {
    bool running = false;
    for (pid_t pid : children) running = running || still_running(pid);
    if (!running) return;
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // With the main loop stopped nobody reaps our children, so each id still names the same process.
  for (pid_t pid : children)
    if (still_running(pid)) ::kill(pid, SIGKILL);
}

}  // namespace vellora::shell
