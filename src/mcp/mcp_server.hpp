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

// Bounds that keep local programs without the token from shutting real clients out, and from
// holding memory or sockets. A request is judged on its head: one that fails the origin, host or
// credential check (or has no route) is answered and closed at once and never holds a place; one
// that passes keeps its connection's place from then on.
struct ServerLimits {
  // Places for open connections. With every place taken, a newcomer takes the place of the oldest
  // connection that has kept the server waiting for the rest of its first request head; while there
  // is none, it waits in the system's queue until a place frees.
  std::size_t max_connections = 32;
  std::chrono::milliseconds head_timeout{5000};   // to send the head of a new connection's first request
  std::chrono::milliseconds idle_timeout{15000};  // to send the next head on a kept-alive connection
  // A body must keep coming once its head has passed: by this grace, plus the time for what has come
  // at the floor rate. A body that arrives never stalls on a busy machine, one that trickles is cut off.
  std::chrono::milliseconds body_grace{10000};
  std::size_t body_floor_bytes_per_second = 16 * 1024;
  std::chrono::milliseconds write_timeout{15000};
  // After a refusal, what the client still sends is read and dropped before closing, so that the
  // answer is not lost to a reset: outside the places, for so many connections at a time, each up to
  // so many bytes and so long in all.
  std::size_t max_lingering = 64;
  std::size_t linger_bytes = 256 * 1024;
  std::chrono::milliseconds linger_timeout{1000};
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
