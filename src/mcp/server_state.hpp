#pragma once
// The shared state of one running server, built when the server task starts and shared by every
// request it serves.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "live/mcp_host.hpp"
#include "mcp/request_limiter.hpp"

namespace vellora::mcp {

struct McpServerState {
  std::string token;                        // copy taken at start; a new token needs a new server
  std::shared_ptr<const live::McpHost> host;  // how handlers reach the application
  struct {
    std::mutex mutex;  // held only for the bucket arithmetic
    RequestLimiter bucket;
  } limiter;
  std::uint16_t port = 0;  // also what the Host check expects

  McpServerState(std::string token_copy, std::shared_ptr<const live::McpHost> host_bridge, std::uint16_t listen_port,
                 RequestLimiter::Clock clock = [] { return std::chrono::steady_clock::now(); })
      : token(std::move(token_copy)), host(std::move(host_bridge)), limiter{{}, RequestLimiter(std::move(clock))},
        port(listen_port) {}
};

}  // namespace vellora::mcp
