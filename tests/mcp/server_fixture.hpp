#pragma once
// An in-process server on 127.0.0.1 (a free port) with a fake host and a hand-driven clock, and a
// raw HTTP/1.1 client that writes requests byte for byte.
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/write.hpp>

#include "fake_mcp_host.hpp"
#include "mcp/mcp_server.hpp"
#include "wait_until.hpp"

namespace vellora::mcp::testing {

inline const std::string TEST_TOKEN = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// A steady clock that only moves when told to.
class ManualClock {
 public:
  std::chrono::steady_clock::time_point now() const {
    return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(nanos_.load()));
  }
  void advance(std::chrono::nanoseconds step) { nanos_ += step.count(); }
  RequestLimiter::Clock function() {
    return [this] { return now(); };
  }

 private:
  std::atomic<std::int64_t> nanos_{1'000'000'000'000};
};

struct RawResponse {
  unsigned status = 0;
  std::string head;  // status line and headers
  std::string body;
  bool closed = false;  // the server closed the connection instead of answering
};

// One keep-alive connection; exchange() writes the bytes as given and reads one response.
class RawConnection {
 public:
  explicit RawConnection(std::uint16_t port) : socket_(io_) {
    socket_.connect({boost::asio::ip::address_v4::loopback(), port});
  }

  RawResponse exchange(const std::string& request) {
    send(request);
    return read_response();
  }

  // False once the server has closed the connection (a write after its end is refused).
  bool send(const std::string& bytes) {
    boost::system::error_code error;
    boost::asio::write(socket_, boost::asio::buffer(bytes), error);
    return !error;
  }

  RawResponse read_response() {
    RawResponse response;
    boost::system::error_code error;
    const std::size_t head_end = boost::asio::read_until(socket_, boost::asio::dynamic_buffer(pending_), "\r\n\r\n", error);
    if (error) {
      response.closed = true;
      return response;
    }
    response.head = pending_.substr(0, head_end);
    pending_.erase(0, head_end);
    response.status = static_cast<unsigned>(std::stoi(response.head.substr(9, 3)));
    std::size_t length = 0;
    if (auto at = lower(response.head).find("\r\ncontent-length:"); at != std::string::npos) {
      length = std::stoul(response.head.substr(at + 17));
    }
    if (pending_.size() < length) {
      std::string rest(length - pending_.size(), '\0');
      boost::asio::read(socket_, boost::asio::buffer(rest), error);
      pending_ += rest;
    }
    response.body = pending_.substr(0, length);
    pending_.erase(0, length);
    return response;
  }

  // True when the server has closed its side (reads end of stream or a reset).
  bool closed_by_server() {
    char byte;
    boost::system::error_code error;
    socket_.read_some(boost::asio::buffer(&byte, 1), error);
    return error == boost::asio::error::eof || error == boost::asio::error::connection_reset;
  }

 private:
  static std::string lower(std::string text) {
    for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
  }

  boost::asio::io_context io_;
  boost::asio::ip::tcp::socket socket_;
  std::string pending_;
};

class ServerFixture {
 public:
  // `limiter_clock` empty: the limiter runs on `clock`, which moves only when told to.
  explicit ServerFixture(Json state = sample_state(), ServerLimits limits = {}, RequestLimiter::Clock limiter_clock = {})
      : host(std::make_shared<FakeMcpHost>(std::move(state))) {
    auto listener = bind_listener(io_.get_executor(), 0);
    if (!listener) throw std::runtime_error(listener.error());
    port = listener_port(**listener);
    state_ = std::make_shared<McpServerState>(TEST_TOKEN, host, port,
                                              limiter_clock ? std::move(limiter_clock) : clock.function());
    boost::asio::co_spawn(io_, serve_on(*listener, state_, {}, control_, limits),
                          boost::asio::bind_cancellation_slot(signal_.slot(), [this](std::exception_ptr) { ended = true; }));
    thread_ = std::thread([this] { io_.run(); });
  }
  ~ServerFixture() {
    stop();
    vellora::testing::wait_until([this] { return ended.load(); });
    io_.stop();
    if (thread_.joinable()) thread_.join();
  }

  void stop() {
    control_->stopping = true;
    boost::asio::post(io_, [this] { signal_.emit(boost::asio::cancellation_type::terminal); });
  }

  std::string host_header() const { return "Host: 127.0.0.1:" + std::to_string(port) + "\r\n"; }
  std::string auth_header(const std::string& token = TEST_TOKEN) const {
    return "Authorization: Bearer " + token + "\r\n";
  }
  // A POST with the usual headers plus `extra`.
  std::string post(const std::string& path, const std::string& body, const std::string& extra) const {
    return "POST " + path + " HTTP/1.1\r\n" + extra + "Content-Type: application/json\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
  }
  std::string get(const std::string& target, const std::string& extra) const {
    return "GET " + target + " HTTP/1.1\r\n" + extra + "\r\n";
  }

  ManualClock clock;
  std::shared_ptr<FakeMcpHost> host;
  std::uint16_t port = 0;
  std::atomic<bool> ended{false};

 private:
  boost::asio::cancellation_signal signal_;  // outlives io_, whose pending frames refer to it
  boost::asio::io_context io_;
  std::shared_ptr<McpServerState> state_;
  std::shared_ptr<ServerControl> control_ = std::make_shared<ServerControl>();
  std::thread thread_;
};

inline const std::string PING = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
inline const std::string PONG = R"({"jsonrpc":"2.0","id":1,"result":{}})";

}  // namespace vellora::mcp::testing
