#pragma once
// The local MCP server task: HTTP/1 on 127.0.0.1, routes "/mcp" and "/event". Started by the live
// hub through its task factory and cancelled through the handle it returns; cancelling closes the
// listener and every open connection, so a replaced token stops working at once.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "live/live_hub.hpp"
#include "mcp/server_state.hpp"

namespace vellora::mcp {

// Bounds that keep clients which have not passed the guard yet from holding memory or sockets.
struct ServerLimits {
  // With every place taken, a new connection takes the place of the oldest one the guard has only
  // refused, else of the oldest that has sent nothing yet; one whose request is being read or
  // answered, or that has had a request pass, keeps its place, and the new one is closed.
  std::size_t max_connections = 32;
  std::chrono::milliseconds request_timeout{15000};  // to send one whole request (idle time included)
  std::chrono::milliseconds head_timeout{5000};      // to send the head of a new connection's first request
  std::chrono::milliseconds write_timeout{15000};
  std::size_t header_limit = 16 * 1024;
  std::size_t body_limit = 2 * 1024 * 1024;  // the reading limit; the routes allow 64 KiB after the guard
  std::chrono::milliseconds bind_retry{1000};  // a just-cancelled server may still hold the port
};

// How the task reports its "mcp" status: "connected", or "error" with its text.
using StatusSink = std::function<void(std::string_view state, std::optional<std::string> error)>;

// Shared between the task and its handle: set at once when cancellation is requested, so no
// further request is served even before the cancellation reaches the task.
struct ServerControl {
  std::atomic<bool> stopping{false};
};

// The task body: "connected", bind 127.0.0.1:<state.port> ("error" with "Port N is not available: ..."
// when that fails), then serve until cancelled. Spawn it on the worker pool's executor, not on a
// strand: each connection gets a strand of that executor, and a strand inside a strand would make
// the connections take turns.
boost::asio::awaitable<void> run_mcp_server(std::shared_ptr<McpServerState> state, StatusSink status,
                                            std::shared_ptr<ServerControl> control, ServerLimits limits = {});

// Spawns the server task on its own strand of `executor` (the worker pool's executor); the handle's
// cancel() stops it. The limiter's clock is injectable for tests and benchmarks.
live::ServiceTaskHandle start_mcp_server(const boost::asio::any_io_executor& executor, live::McpTaskArgs args,
                                         ServerLimits limits = {}, RequestLimiter::Clock clock = {});

// For ServiceTaskFactory::mcp.
std::function<live::ServiceTaskHandle(live::McpTaskArgs)> mcp_task_factory(boost::asio::any_io_executor executor);

// Serves on a listener the caller already bound (tests bind port 0 and read the real port back).
// Ends when cancelled or when `control->stopping` is set and the next accept completes.
struct Listener;
boost::asio::awaitable<void> serve_on(std::shared_ptr<Listener> listener, std::shared_ptr<McpServerState> state,
                                      StatusSink status, std::shared_ptr<ServerControl> control,
                                      ServerLimits limits = {});
// Binds 127.0.0.1:port (0: any free port); the bound port, or the system's error text.
Expected<std::shared_ptr<Listener>> bind_listener(const boost::asio::any_io_executor& executor, std::uint16_t port);
std::uint16_t listener_port(const Listener& listener);

}  // namespace vellora::mcp
