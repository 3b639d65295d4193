// The only translation unit that sees Boost.Beast: sockets, HTTP parsing and the accept loop.
#include "mcp/mcp_server.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <map>
#include <mutex>
#include <tuple>
#include <vector>

#include "common/asio_close_on_exec.hpp"
#include "mcp/router.hpp"

namespace vellora::mcp {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

struct Listener {
  tcp::acceptor acceptor;
};

namespace {

constexpr auto as_result = asio::as_tuple(asio::use_awaitable);

void close_on_its_strand(const std::shared_ptr<beast::tcp_stream>& stream) {
  if (stream) asio::post(stream->get_executor(), [stream] { stream->close(); });
}

// Every open connection of one server, so that stopping the server can close them all, and so that
// connections without a credential (silent ones, and ones whose every request the guard refused)
// cannot keep the places from clients that have one.
class ConnectionRegistry {
 public:
  explicit ConnectionRegistry(std::size_t capacity) : capacity_(capacity) {}

  // With every place taken, a connection gives way to the new one: the oldest whose requests the
  // guard has only refused, else the oldest that has not sent its first request head yet. One whose
  // request is being read or answered never does, nor one that has had a request pass: a real
  // client's new connection is then never closed under it while others flood the server. With none
  // to give way, the new connection is refused.
  std::optional<std::uint64_t> add(const std::shared_ptr<beast::tcp_stream>& stream) {
    std::shared_ptr<beast::tcp_stream> evicted;
    std::optional<std::uint64_t> id;
    {
      std::lock_guard lock(mutex_);
      if (closed_) return std::nullopt;
      if (open_.size() >= capacity_) {
        auto victim = oldest(Phase::refused);
        if (victim == open_.end()) victim = oldest(Phase::silent);
        if (victim == open_.end()) return std::nullopt;
        evicted = victim->second.stream.lock();
        open_.erase(victim);
      }
      id = next_id_++;
      open_.emplace(*id, Entry{stream, Phase::silent});
    }
    close_on_its_strand(evicted);
    return id;
  }

  // A request head has arrived: the connection is busy until its answer is written.
  void reading(std::uint64_t id) { set(id, Phase::busy); }

  // Its answer is written and it waits for the next request.
  void answered(std::uint64_t id, bool admitted) { set(id, admitted ? Phase::admitted : Phase::refused); }

  void remove(std::uint64_t id) {
    std::lock_guard lock(mutex_);
    open_.erase(id);
  }

  // Closes every connection on its own strand; connections added later are refused.
  void close_all() {
    std::vector<std::weak_ptr<beast::tcp_stream>> streams;
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
      for (auto& [id, entry] : open_) streams.push_back(entry.stream);
      open_.clear();
    }
    for (auto& weak : streams) close_on_its_strand(weak.lock());
  }

 private:
  enum class Phase {
    silent,    // no request head yet
    busy,      // a request is being read or answered
    refused,   // waiting for another request, none has passed the guard
    admitted,  // a request of it has passed the guard
  };
  struct Entry {
    std::weak_ptr<beast::tcp_stream> stream;
    Phase phase;
  };

  void set(std::uint64_t id, Phase phase) {
    std::lock_guard lock(mutex_);
    auto found = open_.find(id);
    if (found == open_.end() || found->second.phase == Phase::admitted) return;  // once passed, kept
    found->second.phase = phase;
  }

  std::map<std::uint64_t, Entry>::iterator oldest(Phase phase) {
    return std::find_if(open_.begin(), open_.end(), [phase](const auto& entry) { return entry.second.phase == phase; });
  }

  std::mutex mutex_;
  std::size_t capacity_;
  bool closed_ = false;
  std::uint64_t next_id_ = 0;
  std::map<std::uint64_t, Entry> open_;  // by id, which is the order of arrival
};

HttpRequest to_neutral(http::request<http::string_body>&& request) {
  HttpRequest neutral;
  neutral.method = std::string(request.method_string());
  neutral.target = std::string(request.target());
  neutral.headers.reserve(8);
  for (const auto& field : request) {
    neutral.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
  }
  neutral.body = std::move(request.body());
  return neutral;
}

http::response<http::string_body> to_beast(HttpResponse&& answer, unsigned version, bool keep_alive) {
  http::response<http::string_body> response{static_cast<http::status>(answer.status), version};
  if (!answer.content_type.empty()) response.set(http::field::content_type, answer.content_type);
  for (auto& [name, value] : answer.extra_headers) response.set(name, value);
  response.body() = std::move(answer.body);
  response.keep_alive(keep_alive);
  response.prepare_payload();
  return response;
}

// The refusal for a request the parser could not take, or none when the connection just ends.
std::optional<HttpResponse> refusal_for(const beast::error_code& error) {
  if (error == http::error::body_limit) return plain_refusal(413, "Payload Too Large");
  if (error == http::error::header_limit) return plain_refusal(431, "Request Header Fields Too Large");
  if (error == http::error::end_of_stream || error == http::error::partial_message) return std::nullopt;
  if (error.category() == http::make_error_code(http::error::bad_method).category()) {
    return plain_refusal(400, "Bad Request");
  }
  return std::nullopt;  // timeout, reset, closed by the server
}

asio::awaitable<void> write_refusal(beast::tcp_stream& stream, HttpResponse refusal, std::chrono::milliseconds timeout) {
  auto response = to_beast(std::move(refusal), 11, false);
  stream.expires_after(timeout);
  co_await http::async_write(stream, response, as_result);
}

asio::awaitable<void> serve_connection(std::shared_ptr<beast::tcp_stream> stream, std::shared_ptr<McpServerState> state,
                                       std::shared_ptr<ServerControl> control,
                                       std::shared_ptr<ConnectionRegistry> registry, std::uint64_t id,
                                       ServerLimits limits) {
  struct Deregister {
    ConnectionRegistry& registry;
    std::uint64_t id;
    ~Deregister() { registry.remove(id); }
  } deregister{*registry, id};

  beast::flat_buffer buffer;
  for (bool first = true; !control->stopping.load(); first = false) {
    http::request_parser<http::string_body> parser;
    parser.header_limit(static_cast<std::uint32_t>(limits.header_limit));
    parser.body_limit(limits.body_limit);
    // The whole request, idle wait included; a new connection must send its first head quickly.
    const auto request_deadline = std::chrono::steady_clock::now() + limits.request_timeout;
    stream->expires_after(first ? std::min(limits.head_timeout, limits.request_timeout) : limits.request_timeout);

    auto [header_error, header_bytes] = co_await http::async_read_header(*stream, buffer, parser, as_result);
    if (header_error) {
      if (auto refusal = refusal_for(header_error)) co_await write_refusal(*stream, std::move(*refusal), limits.write_timeout);
      break;
    }
    registry->reading(id);
    stream->expires_at(request_deadline);
    if (beast::iequals(parser.get()[http::field::expect], "100-continue")) {
      http::response<http::empty_body> proceed{http::status::continue_, parser.get().version()};
      auto [continue_error, continue_bytes] = co_await http::async_write(*stream, proceed, as_result);
      if (continue_error) break;
    }
    auto [body_error, body_bytes] = co_await http::async_read(*stream, buffer, parser, as_result);
    if (body_error) {
      if (auto refusal = refusal_for(body_error)) co_await write_refusal(*stream, std::move(*refusal), limits.write_timeout);
      break;
    }
    if (control->stopping.load()) break;  // the server was stopped while this request arrived

    http::request<http::string_body> request = parser.release();
    const unsigned version = request.version();
    const bool keep_alive = request.keep_alive();
    const bool head = request.method() == http::verb::head;
    HttpResponse answer = route_request(*state, to_neutral(std::move(request)));
    const bool admitted = answer.admitted;
    auto response = to_beast(std::move(answer), version, keep_alive);
    if (head) {  // the length of the body it would have had, without the body
      const auto length = response.body().size();
      response.body().clear();
      response.content_length(length);
    }

    stream->expires_after(limits.write_timeout);
    auto [write_error, written] = co_await http::async_write(*stream, response, as_result);
    if (write_error || !keep_alive) break;
    registry->answered(id, admitted);
  }
  beast::error_code ignored;
  stream->socket().shutdown(tcp::socket::shutdown_send, ignored);
  stream->close();
}

bool transient_accept_error(const beast::error_code& error) {
  return error == asio::error::connection_aborted || error == asio::error::no_descriptors ||
         error == asio::error::no_buffer_space || error == asio::error::no_memory ||
         error == asio::error::connection_reset || error == asio::error::would_block ||
         error == asio::error::try_again;
}

// The next connection, close-on-exec, on a strand of its own (connections run in parallel).
asio::awaitable<std::tuple<beast::error_code, tcp::socket>> accept_next(tcp::acceptor& acceptor,
                                                                        const asio::any_io_executor& pool) {
  tcp::socket socket(asio::any_io_executor(asio::make_strand(pool)));
  for (;;) {
    const beast::error_code error = accept_close_on_exec(acceptor, socket);
    if (error != asio::error::would_block) co_return std::tuple{error, std::move(socket)};
    auto [wait_error] = co_await acceptor.async_wait(tcp::acceptor::wait_read, as_result);
    if (wait_error) co_return std::tuple{wait_error, std::move(socket)};
  }
}

beast::error_code bind_to(tcp::acceptor& acceptor, std::uint16_t port) {
  const tcp::endpoint endpoint(asio::ip::address_v4::loopback(), port);
  beast::error_code error = open_close_on_exec(acceptor, endpoint.protocol());
  if (!error) acceptor.native_non_blocking(true, error);
  if (!error) acceptor.set_option(asio::socket_base::reuse_address(true), error);
  if (!error) acceptor.bind(endpoint, error);
  if (!error) acceptor.listen(asio::socket_base::max_listen_connections, error);
  if (error) {
    beast::error_code ignored;
    acceptor.close(ignored);
  }
  return error;
}

}  // namespace

Expected<std::shared_ptr<Listener>> bind_listener(const asio::any_io_executor& executor, std::uint16_t port) {
  auto listener = std::make_shared<Listener>(Listener{tcp::acceptor(executor)});
  if (auto error = bind_to(listener->acceptor, port)) return fail(error.message());
  return listener;
}

std::uint16_t listener_port(const Listener& listener) {
  beast::error_code error;
  auto endpoint = listener.acceptor.local_endpoint(error);
  return error ? 0 : endpoint.port();
}

asio::awaitable<void> serve_on(std::shared_ptr<Listener> listener, std::shared_ptr<McpServerState> state,
                               StatusSink status, std::shared_ptr<ServerControl> control, ServerLimits limits) {
  auto registry = std::make_shared<ConnectionRegistry>(limits.max_connections);
  struct CloseAll {
    std::shared_ptr<ConnectionRegistry> registry;
    std::shared_ptr<Listener> listener;
    ~CloseAll() {
      beast::error_code ignored;
      listener->acceptor.close(ignored);
      registry->close_all();
    }
  } close_all{registry, listener};

  const asio::any_io_executor pool = listener->acceptor.get_executor();
  for (;;) {
    auto [error, socket] = co_await accept_next(listener->acceptor, pool);
    if (control->stopping.load() || error == asio::error::operation_aborted) break;
    if (error) {
      if (!transient_accept_error(error)) {
        if (status) status("error", error.message());
        break;
      }
      asio::steady_timer pause(pool, std::chrono::milliseconds(50));
      auto [wait_error] = co_await pause.async_wait(as_result);
      if (wait_error) break;
      continue;
    }
    auto stream = std::make_shared<beast::tcp_stream>(std::move(socket));
    auto id = registry->add(stream);
    if (!id) {
      stream->close();  // too many open connections
      continue;
    }
    asio::co_spawn(stream->get_executor(), serve_connection(stream, state, control, registry, *id, limits),
                   asio::detached);
  }
}

namespace {

asio::awaitable<void> run_on_pool(asio::any_io_executor pool, std::shared_ptr<McpServerState> state, StatusSink status,
                                  std::shared_ptr<ServerControl> control, ServerLimits limits) {
  if (status) status("connected", std::nullopt);
  const auto give_up_at = std::chrono::steady_clock::now() + limits.bind_retry;
  std::shared_ptr<Listener> listener;
  for (;;) {
    auto candidate = std::make_shared<Listener>(Listener{tcp::acceptor(pool)});
    const auto error = bind_to(candidate->acceptor, state->port);
    if (!error) {
      listener = std::move(candidate);
      break;
    }
    // A server cancelled a moment ago may still be closing its listener on this port.
    if (error != asio::error::address_in_use || std::chrono::steady_clock::now() >= give_up_at) {
      if (status) status("error", "Port " + std::to_string(state->port) + " is not available: " + error.message());
      co_return;
    }
    asio::steady_timer pause(co_await asio::this_coro::executor, std::chrono::milliseconds(50));
    auto [wait_error] = co_await pause.async_wait(as_result);
    if (wait_error || control->stopping.load()) co_return;
  }
  co_await serve_on(std::move(listener), std::move(state), std::move(status), std::move(control), limits);
}

}  // namespace

asio::awaitable<void> run_mcp_server(std::shared_ptr<McpServerState> state, StatusSink status,
                                     std::shared_ptr<ServerControl> control, ServerLimits limits) {
  auto executor = co_await asio::this_coro::executor;
  co_await run_on_pool(executor, std::move(state), std::move(status), std::move(control), limits);
}

live::ServiceTaskHandle start_mcp_server(const asio::any_io_executor& executor, live::McpTaskArgs args,
                                         ServerLimits limits, RequestLimiter::Clock clock) {
  if (!clock) clock = [] { return std::chrono::steady_clock::now(); };
  auto state = std::make_shared<McpServerState>(std::move(args.token), std::move(args.host), args.port, std::move(clock));
  auto control = std::make_shared<ServerControl>();
  auto strand = asio::make_strand(executor);
  auto signal = std::make_shared<asio::cancellation_signal>();
  live::ServiceTaskHandle handle([strand, signal, control] {
    control->stopping.store(true);  // no request is served from now on
    asio::post(strand, [signal] { signal->emit(asio::cancellation_type::terminal); });
  });
  StatusSink status = [reporter = args.status](std::string_view value, std::optional<std::string> error) {
    reporter.set(value, std::move(error));
  };
  asio::co_spawn(strand, run_on_pool(executor, std::move(state), std::move(status), control, limits),
                 asio::bind_cancellation_slot(signal->slot(), [handle, signal](std::exception_ptr) {
                   handle.mark_finished();
                 }));
  return handle;
}

std::function<live::ServiceTaskHandle(live::McpTaskArgs)> mcp_task_factory(asio::any_io_executor executor) {
  return [executor](live::McpTaskArgs args) { return start_mcp_server(executor, std::move(args)); };
}

}  // namespace vellora::mcp
