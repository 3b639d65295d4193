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

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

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
constexpr std::size_t kReadPiece = 8 * 1024;

void close_on_its_strand(const std::shared_ptr<beast::tcp_stream>& stream) {
  if (stream) asio::post(stream->get_executor(), [stream] { stream->close(); });
}

// Every open connection of one server, so that stopping the server can close them all, and so that
// connections without a credential cannot keep the places from clients that have one.
class ConnectionRegistry {
 public:
  // `waiter`: the strand that wait_for_room() runs on (the accepting coroutine's own).
  ConnectionRegistry(std::size_t capacity, std::size_t max_lingering, const asio::any_io_executor& waiter)
      : capacity_(capacity), max_lingering_(max_lingering),
        wake_(std::make_shared<asio::steady_timer>(waiter, asio::steady_timer::time_point::max())) {}

  // A place for a new connection. With every place taken, the oldest connection that has kept the
  // server waiting for the rest of its first head gives way; with none such, there is no place now
  // and the acceptor waits for a change before it asks again.
  std::optional<std::uint64_t> add(const std::shared_ptr<beast::tcp_stream>& stream) {
    std::shared_ptr<beast::tcp_stream> evicted;
    std::optional<std::uint64_t> id;
    {
      std::lock_guard lock(mutex_);
      if (closed_) return std::nullopt;
      if (held_ >= capacity_) {
        auto victim = std::find_if(open_.begin(), open_.end(),
                                   [](const auto& entry) { return entry.second.phase == Phase::stalled; });
        if (victim == open_.end()) return std::nullopt;
        evicted = victim->second.stream.lock();
        open_.erase(victim);
        --held_;
      }
      id = next_id_++;
      open_.emplace(*id, Entry{stream, Phase::reading});
      ++held_;
    }
    close_on_its_strand(evicted);
    return id;
  }

  // Waiting for head bytes the client has not sent: the connection may give way to a newcomer,
  // unless a request of it has passed.
  void stalled(std::uint64_t id) {
    {
      std::lock_guard lock(mutex_);
      auto found = open_.find(id);
      if (found == open_.end() || found->second.phase != Phase::reading) return;
      found->second.phase = Phase::stalled;
      ++changes_;
    }
    wake_acceptor();
  }

  // A head of it passed the origin, host and credential checks: it keeps its place from now on.
  void admitted(std::uint64_t id) {
    std::lock_guard lock(mutex_);
    if (auto found = open_.find(id); found != open_.end() && found->second.phase != Phase::lingering) {
      found->second.phase = Phase::admitted;
    }
  }

  // Gives up the connection's place, keeping it open only to read what the client still sends after
  // a refusal. False when too many linger already: close it at once.
  bool linger(std::uint64_t id) {
    bool kept = false;
    {
      std::lock_guard lock(mutex_);
      auto found = open_.find(id);
      if (found == open_.end() || found->second.phase == Phase::lingering) return false;
      kept = lingering_ < max_lingering_;
      if (kept) {
        found->second.phase = Phase::lingering;
        ++lingering_;
      } else {
        open_.erase(found);
      }
      --held_;
      ++changes_;
    }
    wake_acceptor();
    return kept;
  }

  void remove(std::uint64_t id) {
    {
      std::lock_guard lock(mutex_);
      auto found = open_.find(id);
      if (found == open_.end()) return;
      if (found->second.phase == Phase::lingering) --lingering_;
      else --held_;
      open_.erase(found);
      ++changes_;
    }
    wake_acceptor();
  }

  // Returns once add() can give a place (a free one, or one that gives way), false when the acceptor
  // is cancelled first. Runs only on the strand the registry was built with, where wake_acceptor()
  // cancels the wait: the look and the start of the wait are one step there, so a change in between
  // is never missed.
  asio::awaitable<bool> wait_for_room() {
    for (;;) {
      std::uint64_t seen = 0;
      {
        std::lock_guard lock(mutex_);
        if (closed_) co_return false;
        const bool room = held_ < capacity_ || std::any_of(open_.begin(), open_.end(), [](const auto& entry) {
                            return entry.second.phase == Phase::stalled;
                          });
        if (room) co_return true;
        seen = changes_;
      }
      while (changes() == seen) {
        wake_->expires_at(asio::steady_timer::time_point::max());
        co_await wake_->async_wait(as_result);
        auto cancelled = (co_await asio::this_coro::cancellation_state).cancelled();
        if (cancelled != asio::cancellation_type::none) co_return false;
      }
    }
  }

  // Closes every connection on its own strand; connections added later are refused.
  void close_all() {
    std::vector<std::weak_ptr<beast::tcp_stream>> streams;
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
      for (auto& [id, entry] : open_) streams.push_back(entry.stream);
      open_.clear();
      held_ = lingering_ = 0;
    }
    for (auto& weak : streams) close_on_its_strand(weak.lock());
    wake_acceptor();
  }

 private:
  enum class Phase {
    reading,    // its first head is on the way, or the server has not read it yet
    stalled,    // the server waited for the client to send the rest of its first head
    admitted,   // a head of it has passed
    lingering,  // refused; read to its end, outside the places
  };
  struct Entry {
    std::weak_ptr<beast::tcp_stream> stream;
    Phase phase;
  };

  std::uint64_t changes() {
    std::lock_guard lock(mutex_);
    return changes_;
  }

  void wake_acceptor() {
    asio::post(wake_->get_executor(), [wake = wake_] { wake->cancel(); });
  }

  std::mutex mutex_;
  const std::size_t capacity_;
  const std::size_t max_lingering_;
  bool closed_ = false;
  std::uint64_t next_id_ = 0;
  std::uint64_t changes_ = 0;
  std::size_t held_ = 0;       // connections in a place (all but the lingering ones)
  std::size_t lingering_ = 0;
  std::map<std::uint64_t, Entry> open_;  // by id, which is the order of arrival
  std::shared_ptr<asio::steady_timer> wake_;
};

using RequestParser = http::request_parser<http::string_body>;

HttpRequest neutral_head(const http::request<http::string_body>& request) {
  HttpRequest neutral;
  neutral.method = std::string(request.method_string());
  neutral.target = std::string(request.target());
  neutral.headers.reserve(8);
  for (const auto& field : request) {
    neutral.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
  }
  return neutral;
}

// The answer as sent: a HEAD request gets the length the body would have had, without the body.
http::response<http::string_body> to_beast(HttpResponse&& answer, const http::request<http::string_body>& request,
                                           bool keep_alive) {
  http::response<http::string_body> response{static_cast<http::status>(answer.status), request.version()};
  if (!answer.content_type.empty()) response.set(http::field::content_type, answer.content_type);
  for (auto& [name, value] : answer.extra_headers) response.set(name, value);
  response.body() = std::move(answer.body);
  response.keep_alive(keep_alive);
  response.prepare_payload();
  if (request.method() == http::verb::head) {
    const auto length = response.body().size();
    response.body().clear();
    response.content_length(length);
  }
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

// Reads until the parser has a whole head. `waiting` is told each time the server has read all that
// came and the head is still not whole: the client, not the server, is keeping it waiting.
asio::awaitable<beast::error_code> read_head(beast::tcp_stream& stream, beast::flat_buffer& buffer,
                                             RequestParser& parser, const std::function<void()>& waiting) {
  for (;;) {
    if (buffer.size() > 0) {
      beast::error_code error;
      buffer.consume(parser.put(buffer.data(), error));
      if (parser.is_header_done()) co_return beast::error_code{};
      if (error && error != http::error::need_more) co_return error;
    }
    beast::error_code ignored;
    if (stream.socket().available(ignored) == 0) waiting();
    auto [error, received] = co_await stream.async_read_some(buffer.prepare(kReadPiece), as_result);
    if (error == asio::error::eof) co_return parser.got_some() ? http::error::partial_message : http::error::end_of_stream;
    if (error) co_return error;
    buffer.commit(received);
  }
}

// Reads the body, which must keep coming: by the grace plus the time for what has come at the floor rate.
asio::awaitable<beast::error_code> read_body(beast::tcp_stream& stream, beast::flat_buffer& buffer, RequestParser& parser,
                                             const ServerLimits& limits) {
  const auto began = std::chrono::steady_clock::now();
  const double floor = static_cast<double>(std::max<std::size_t>(limits.body_floor_bytes_per_second, 1));
  std::uint64_t received = 0;
  while (!parser.is_done()) {
    const auto earned = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(static_cast<double>(received) / floor));
    stream.expires_at(began + limits.body_grace + earned);
    auto [error, used] = co_await http::async_read_some(stream, buffer, parser, as_result);
    if (error) co_return error;
    received += used;
  }
  co_return beast::error_code{};
}

// Answers without keeping the connection's place, then reads what the client still sends (within
// the lingering bounds) so that closing does not reset the connection before the answer is read.
asio::awaitable<void> refuse_and_close(beast::tcp_stream& stream, beast::flat_buffer& buffer, ConnectionRegistry& registry,
                                       std::uint64_t id, HttpResponse refusal,
                                       const http::request<http::string_body>& request, const ServerLimits& limits) {
  const bool linger = registry.linger(id);
  auto response = to_beast(std::move(refusal), request, false);
  stream.expires_after(limits.linger_timeout);
  auto [write_error, written] = co_await http::async_write(stream, response, as_result);
  if (write_error || !linger) co_return;
  beast::error_code ignored;
  stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
  // One deadline for the whole drain: a client that keeps sending does not keep the connection.
  stream.expires_after(limits.linger_timeout);
  for (std::size_t drained = buffer.size(); drained < limits.linger_bytes;) {
    buffer.clear();
    auto [error, received] = co_await stream.async_read_some(buffer.prepare(kReadPiece), as_result);
    if (error) break;
    drained += received;
  }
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
  const std::function<void()> stalled = [&registry, id] { registry->stalled(id); };
  for (bool first = true; !control->stopping.load(); first = false) {
    RequestParser parser;
    parser.header_limit(static_cast<std::uint32_t>(limits.header_limit));
    parser.body_limit(boost::none);  // a body is looked at only once its head has passed
    stream->expires_after(first ? limits.head_timeout : limits.idle_timeout);
    const auto head_error = co_await read_head(*stream, buffer, parser, stalled);
    if (head_error) {
      if (auto refusal = refusal_for(head_error)) {
        co_await refuse_and_close(*stream, buffer, *registry, id, std::move(*refusal), parser.get(), limits);
      }
      break;
    }

    // Origin, host and credentials are checked before a byte of the body is read.
    if (auto refusal = screen_request_head(*state, neutral_head(parser.get()))) {
      co_await refuse_and_close(*stream, buffer, *registry, id, std::move(*refusal), parser.get(), limits);
      break;
    }
    registry->admitted(id);
    if (parser.content_length() && *parser.content_length() > limits.body_limit) {
      co_await refuse_and_close(*stream, buffer, *registry, id, plain_refusal(413, "Payload Too Large"), parser.get(),
                                limits);
      break;
    }
    parser.body_limit(limits.body_limit);  // a chunked body
    if (beast::iequals(parser.get()[http::field::expect], "100-continue")) {
      http::response<http::empty_body> proceed{http::status::continue_, parser.get().version()};
      stream->expires_after(limits.write_timeout);
      auto [continue_error, continue_bytes] = co_await http::async_write(*stream, proceed, as_result);
      if (continue_error) break;
    }
    const auto body_error = co_await read_body(*stream, buffer, parser, limits);
    if (body_error) {
      if (auto refusal = refusal_for(body_error)) {
        co_await refuse_and_close(*stream, buffer, *registry, id, std::move(*refusal), parser.get(), limits);
      }
      break;
    }
    if (control->stopping.load()) break;  // the server was stopped while this request arrived

    http::request<http::string_body> request = parser.release();
    const bool keep_alive = request.keep_alive();
    HttpRequest neutral = neutral_head(request);
    neutral.body = std::move(request.body());
    auto response = to_beast(route_request(*state, neutral), request, keep_alive);
    stream->expires_after(limits.write_timeout);
    auto [write_error, written] = co_await http::async_write(*stream, response, as_result);
    if (write_error || !keep_alive) break;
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
  if (!error) {
    // A connection is taken once its first bytes are in (or, without any, a second or so later):
    // a real client's head is there when it is taken, so a client slow to write it after connecting
    // is not taken for one that keeps the server waiting.
    const int seconds = 1;
    ::setsockopt(acceptor.native_handle(), IPPROTO_TCP, TCP_DEFER_ACCEPT, &seconds, sizeof seconds);
  }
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
  const asio::any_io_executor pool = listener->acceptor.get_executor();
  auto registry =
      std::make_shared<ConnectionRegistry>(limits.max_connections, limits.max_lingering, co_await asio::this_coro::executor);
  struct CloseAll {
    std::shared_ptr<ConnectionRegistry> registry;
    std::shared_ptr<Listener> listener;
    ~CloseAll() {
      beast::error_code ignored;
      listener->acceptor.close(ignored);
      registry->close_all();
    }
  } close_all{registry, listener};

  for (;;) {
    // No place to be had: newcomers wait in the system's queue until one frees or gives way.
    const bool room = co_await registry->wait_for_room();
    if (!room) break;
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
    // The place seen a moment ago may have gone meanwhile (the connection giving way got its head).
    // (No co_await inside a condition: GCC 12 gets its order wrong.)
    std::optional<std::uint64_t> id = registry->add(stream);
    while (!id && !control->stopping.load()) {
      const bool room = co_await registry->wait_for_room();
      if (!room) break;
      id = registry->add(stream);
    }
    if (!id) break;  // stopped meanwhile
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
