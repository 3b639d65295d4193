#pragma once
// This test process's open descriptors, for checks that what a module opens is close-on-exec.
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace vellora::testing {

inline std::vector<int> open_descriptors() {
  std::vector<int> found;
  DIR* folder = ::opendir("/proc/self/fd");
  if (!folder) return found;
  while (const dirent* entry = ::readdir(folder)) {
    char* end = nullptr;
    const long fd = std::strtol(entry->d_name, &end, 10);
    if (*end == '\0' && end != entry->d_name && fd != ::dirfd(folder)) found.push_back(static_cast<int>(fd));
  }
  ::closedir(folder);
  return found;
}

// The TCP sockets whose own port (or, with `peer`, whose peer's port) is `port`.
inline std::vector<int> tcp_sockets_on_port(std::uint16_t port, bool peer = false) {
  std::vector<int> found;
  for (int fd : open_descriptors()) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    const int got = peer ? ::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length)
                         : ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    if (got != 0) continue;
    if (address.ss_family == AF_INET && ntohs(reinterpret_cast<sockaddr_in&>(address).sin_port) == port)
      found.push_back(fd);
    if (address.ss_family == AF_INET6 && ntohs(reinterpret_cast<sockaddr_in6&>(address).sin6_port) == port)
      found.push_back(fd);
  }
  return found;
}

}  // namespace vellora::testing
