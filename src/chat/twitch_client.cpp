/*
 * Runs one Twitch chat session per connection and reconnects between them. twitch_session races
 * open against the connect limit. open does the lookup on its own thread, the TCP connect, TLS
 * with server name and host check, and the WebSocket handshake. The session then sends the login
 * lines and races read_loop against until_quiet, which closes the socket once no frame has come
 * within the read limit. Every frame calls heard, which pushes the shared quiet timer forward.
 * run_twitch repeats sessions, setting the status and doubling the delay after errors.
 */
#include "chat/twitch_client.hpp"

#include <algorithm>
#include <random>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "chat/blocking_call.hpp"
#include "chat/cancelled.hpp"
#include "chat/tls_context.hpp"
#include "common/asio_close_on_exec.hpp"
#include "chat/twitch_irc.hpp"
#include "live/service_task_spawn.hpp"

namespace vellora::chat {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using asio::use_awaitable;
using namespace asio::experimental::awaitable_operators;
using Socket = websocket::stream<asio::ssl::stream<beast::tcp_stream>>;
// Completion token that returns the error code instead of throwing it.
constexpr auto kNoThrow = asio::as_tuple(use_awaitable);

std::uint32_t random_u32() {
  // One generator per thread, seeded once.
  thread_local std::mt19937 generator{std::random_device{}()};
  return static_cast<std::uint32_t>(generator());
}

// Tries each address in turn, as asio::async_connect does, with a close-on-exec socket each time.
asio::awaitable<beast::error_code> connect_any(asio::ip::tcp::socket& socket, const Endpoints& addresses) {
  // With no addresses the loop never runs and not_found is returned.
  beast::error_code error = asio::error::not_found;
  for (const auto& address : addresses) {
    beast::error_code ignored;
    // Closes the previous attempt's socket before the next one opens.
    socket.close(ignored);
    if ((error = open_close_on_exec(socket, address.protocol()))) continue;
    std::tie(error) = co_await socket.async_connect(address, kNoThrow);
    // A cancelled connect, as when the connect limit wins the race, ends the loop instead of
    // trying the next address.
    if (!error || cancelled(co_await asio::this_coro::cancellation_state)) break;
  }
  co_return error;
}

// Name lookup, connect, TLS and the WebSocket handshake; an error text on failure. The lookup cannot
// be interrupted, so it runs on a thread of its own that the connect limit and cancellation give up.
asio::awaitable<std::string> open(Socket& socket, const TwitchEndpoint& endpoint, const NameLookup& lookup) {
  // Host and port are copied into the call, so the lookup thread never refers to endpoint after
  // the wait is given up; given_up is ignored because getaddrinfo cannot stop early.
  std::function<Expected<Endpoints>(const std::atomic<bool>&)> look_up =
      [lookup, host = endpoint.host, port = endpoint.port](const std::atomic<bool>&) { return lookup(host, port); };
  auto found = co_await blocking_call(std::move(look_up));
  if (!found) co_return "the name lookup could not start";
  if (!*found) co_return found->error();
  if (auto connect_error = co_await connect_any(beast::get_lowest_layer(socket).socket(), found->value())) {
    co_return connect_error.message();
  }
  // Sends the host as the TLS server name; the callback set below checks the certificate against
  // the same name.
  if (!SSL_set_tlsext_host_name(socket.next_layer().native_handle(), endpoint.host.c_str())) {
    co_return "could not set the TLS server name";
  }
  socket.next_layer().set_verify_callback(asio::ssl::host_name_verification(endpoint.host));
  auto [tls_error] = co_await socket.next_layer().async_handshake(asio::ssl::stream_base::client, kNoThrow);
  if (tls_error) co_return tls_error.message();
  auto [ws_error] = co_await socket.async_handshake(endpoint.host, endpoint.path, kNoThrow);
  if (ws_error) co_return ws_error.message();
  co_return std::string();
}

asio::awaitable<void> wait_for(std::chrono::milliseconds duration) {
  asio::steady_timer timer(co_await asio::this_coro::executor, duration);
  co_await timer.async_wait(use_awaitable);
}

// Completes once the timer's expiry has passed; moving the expiry on (which cancels the pending
// wait) keeps it waiting. Then it closes the connection, so that a read in progress ends too.
asio::awaitable<void> until_quiet(asio::steady_timer& quiet, Socket& socket) {
  while (quiet.expiry() > asio::steady_timer::clock_type::now()) {
    co_await quiet.async_wait(kNoThrow);
    if (cancelled(co_await asio::this_coro::cancellation_state)) co_return;
  }
  beast::error_code ignored;
  beast::get_lowest_layer(socket).socket().close(ignored);
}

// The server ended the stream: a close frame, or the TLS or TCP end without one.
bool server_ended(const beast::error_code& error) {
  return error == websocket::error::closed || error == asio::error::eof || error == asio::ssl::error::stream_truncated;
}

}  // namespace

asio::awaitable<std::string> twitch_session(const live::TwitchTaskArgs& args, const TwitchOptions& options) {
  auto executor = co_await asio::this_coro::executor;
  asio::ssl::context tls(asio::ssl::context::tls_client);
  if (auto configured = configure_tls_client(tls, options.endpoint.ca_file); !configured) {
    co_return "Could not reach Twitch: " + configured.error();
  }
  Socket socket(executor, tls);

  // The first to finish wins and the other is cancelled, so the default 15 s covers lookup,
  // connect, TLS and handshake together; index 1 means the timer won.
  auto opened = co_await (open(socket, options.endpoint, options.lookup) || wait_for(options.timings.connect_limit));
  if (opened.index() == 1) co_return "Twitch did not answer.";
  if (auto& error = std::get<0>(opened); !error.empty()) co_return "Could not reach Twitch: " + error;

  // The read limit is ours: every message and every control frame (ping, pong, close) from the
  // server restarts it, which the WebSocket layer's own idle timer does not do for pings.
  beast::get_lowest_layer(socket).expires_never();
  websocket::stream_base::timeout timeout{};
  timeout.handshake_timeout = options.timings.connect_limit;
  // No idle timeout and no automatic pings from the WebSocket layer, so the quiet timer below is
  // the only read limit.
  timeout.idle_timeout = websocket::stream_base::none();
  timeout.keep_alive_pings = false;
  socket.set_option(timeout);
  socket.text(true);
  asio::steady_timer quiet(executor);
  // Each call restarts the timer at read_limit from now, which also cancels the pending wait in
  // until_quiet so that it checks the new expiry.
  const auto heard = [&quiet, limit = options.timings.read_limit] { quiet.expires_after(limit); };
  // Started before login, so silence right after connecting counts too.
  heard();
  socket.control_callback([&heard](websocket::frame_type, beast::string_view) { heard(); });

  auto send = [&socket](const std::string& line) -> asio::awaitable<std::string> {
    auto [error, written] = co_await socket.async_write(asio::buffer(line), kNoThrow);
    co_return error ? error.message() : std::string();
  };

  // CAP, NICK and JOIN are sent in that order; any failed write ends the session with its text.
  for (const auto& line : login_lines(anonymous_nick(random_u32()), args.channel)) {
    if (auto error = co_await send(line); !error.empty()) co_return error;
  }

  auto read_loop = [&]() -> asio::awaitable<std::string> {
    beast::flat_buffer buffer;
    while (true) {
      // The buffer is emptied before each read, so each WebSocket message is parsed on its own.
      buffer.clear();
      auto [error, read] = co_await socket.async_read(buffer, kNoThrow);
      // The server ending the stream is a clean end; run_twitch then reconnects after the first
      // delay.
      if (server_ended(error)) co_return std::string();
      if (error) co_return "Twitch connection dropped: " + error.message();
      heard();
      // Binary messages still restart the quiet timer but carry no chat.
      if (!socket.got_text()) continue;
      auto text = beast::buffers_to_string(buffer.data());
      // One WebSocket message can hold several IRC lines.
      for (auto line : split_irc_lines(text)) {
        auto message = parse_irc_line(line);
        if (!message) continue;
        auto action = line_action(*message);
        if (auto* pong = std::get_if<action::Pong>(&action)) {
          if (auto failed = co_await send("PONG :" + pong->text); !failed.empty()) co_return failed;
        } else if (auto* event = std::get_if<action::Event>(&action)) {
          // A refused send ends the session as a clean end.
          if (!args.events.send(std::move(event->event))) co_return std::string();
        } else if (std::holds_alternative<action::Joined>(action)) {
          args.status.set("connected");
        } else if (std::holds_alternative<action::Reconnect>(action)) {
          // The server asked for a reconnect, so the session ends cleanly and run_twitch connects
          // again.
          co_return std::string();
        }
      }
    }
  };
  // When until_quiet wins, it has closed the socket, so the pending read ends too.
  auto ended = co_await (read_loop() || until_quiet(quiet, socket));
  if (ended.index() == 1) co_return "Twitch went quiet.";
  co_return std::get<0>(std::move(ended));
}

asio::awaitable<void> run_twitch(live::TwitchTaskArgs args, TwitchOptions options) {
  auto delay = options.timings.first_delay;
  while (true) {
    args.status.set("connecting");
    auto error = co_await twitch_session(args, options);
    // A cancelled task returns without setting a status or waiting.
    if (cancelled(co_await asio::this_coro::cancellation_state)) co_return;
    if (error.empty()) {
      delay = options.timings.first_delay;
    } else {
      args.status.set("error", error);
      // With the default timings, errors in a row wait 2, 4, 8, 16 and 32 s, then 60 s each time;
      // a clean end resets the wait to 1 s.
      delay = std::min(delay * 2, options.timings.max_delay);
    }
    // Waits after a clean end too, so repeated reconnect requests never loop without a pause.
    co_await wait_for(delay);
  }
}

live::ServiceTaskHandle start_twitch_task(const asio::any_io_executor& executor, live::TwitchTaskArgs args,
                                          TwitchOptions options) {
  return live::spawn_service_task(executor, run_twitch(std::move(args), std::move(options)));
}

}  // namespace vellora::chat
