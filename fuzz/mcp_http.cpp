// Raw bytes to the MCP server over loopback: the HTTP parser, the limits, the routes and the guard,
// as a client would reach them. The client half-closes after its bytes and reads until the server ends.
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "mcp/server_fixture.hpp"

namespace {

// A limiter clock a second ahead at every look: the rate limit never gets in the way of the routes.
vellora::mcp::RequestLimiter::Clock always_refilled() {
  return [] {
    static std::atomic<std::int64_t> seconds{0};
    return std::chrono::steady_clock::time_point(std::chrono::seconds(++seconds));
  };
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vellora::mcp;
  // Never destroyed: the server's thread must not be ending while the exit-time leak check runs
  // (a thread's OpenSSL state freed half-way through its exit reads as a leak).
  static testing::ServerFixture& server = *new testing::ServerFixture(testing::sample_state(), ServerLimits{}, always_refilled());
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(server.port);
  timeval timeout{10, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    for (std::size_t sent = 0; sent < size;) {
      const ssize_t n = send(fd, data + sent, size - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
    shutdown(fd, SHUT_WR);
    char buffer[65536];
    while (recv(fd, buffer, sizeof buffer, 0) > 0) {
    }
  }
  close(fd);
  return 0;
}
