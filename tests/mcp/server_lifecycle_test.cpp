// The server's connection handling: stopping closes everything, bounds on connections, time and
// body size, and the bind failure status.
#include <gtest/gtest.h>

#include <deque>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include "common/close_on_exec.hpp"
#include "open_descriptors.hpp"
#include "server_fixture.hpp"
#include "wait_until.hpp"

namespace vellora::mcp {
namespace {

using namespace std::chrono_literals;
using testing::PING;
using testing::RawConnection;
using testing::ServerFixture;

TEST(McpServerLifecycle, StoppingClosesOpenConnectionsAndTheListener) {
  ServerFixture server;
  RawConnection kept_alive(server.port);
  const std::string ping = server.post("/mcp", PING, server.host_header() + server.auth_header());
  ASSERT_EQ(kept_alive.exchange(ping).status, 200u);
  RawConnection idle(server.port);
  idle.send("P");  // the start of a head, which has the connection taken

  server.stop();
  EXPECT_TRUE(kept_alive.closed_by_server());
  EXPECT_TRUE(idle.closed_by_server());
  EXPECT_TRUE(vellora::testing::wait_until([&] { return server.ended.load(); }));
  EXPECT_THROW(RawConnection late(server.port), boost::system::system_error);
}

TEST(McpServerLifecycle, ConnectionsBeyondTheLimitWaitForAPlace) {
  ServerLimits limits;
  limits.max_connections = 2;
  ServerFixture server(testing::sample_state(), limits);
  const std::string ping = server.post("/mcp", PING, server.host_header() + server.auth_header());
  auto first = std::make_unique<RawConnection>(server.port);
  RawConnection second(server.port);
  ASSERT_EQ(first->exchange(ping).status, 200u);
  ASSERT_EQ(second.exchange(ping).status, 200u);

  RawConnection third(server.port);
  third.send(ping);
  ASSERT_EQ(second.exchange(ping).status, 200u);  // the server went on meanwhile
  EXPECT_EQ(vellora::testing::tcp_sockets_on_port(server.port).size(), 3u) << "the listener and two connections";

  first.reset();  // frees a place: the third is taken and answered
  const auto response = third.read_response();
  EXPECT_EQ(response.status, 200u);
  EXPECT_EQ(response.body, testing::PONG);
}

TEST(McpServerLifecycle, ConnectionsStalledInTheirFirstHeadGiveWay) {
  ServerLimits limits;
  limits.max_connections = 2;
  ServerFixture server(testing::sample_state(), limits);
  const std::string ping = server.post("/mcp", PING, server.host_header() + server.auth_header());
  RawConnection stalled_a(server.port);
  RawConnection stalled_b(server.port);
  stalled_a.send("POST /mcp HTTP/1.1\r\n");
  stalled_b.send("P");
  RawConnection agent(server.port);
  EXPECT_EQ(agent.exchange(ping).status, 200u);
  RawConnection second_agent(server.port);
  EXPECT_EQ(second_agent.exchange(ping).status, 200u);
  EXPECT_TRUE(stalled_a.closed_by_server());
  EXPECT_TRUE(stalled_b.closed_by_server());
}

// A request refused on its head (no route, a web page's origin, another host, a wrong token or
// event key) is answered at once, without waiting for the body it announced, and its connection is
// closed: it never holds a place.
TEST(McpServerLifecycle, RequestsRefusedOnTheirHeadAreAnsweredAndClosedAtOnce) {
  ServerLimits limits;
  limits.max_connections = 1;
  ServerFixture server(testing::sample_state(), limits);
  const std::string host = server.host_header();
  const std::string announced = "Content-Length: 100000\r\n\r\n";
  struct Case {
    std::string head;
    unsigned status;
  };
  const std::vector<Case> cases = {
      {"POST /mcp HTTP/1.1\r\n" + host + server.auth_header(std::string(64, 'f')) + announced, 401},
      {"POST /mcp HTTP/1.1\r\n" + host + announced, 401},
      {"POST /event?key=wrong HTTP/1.1\r\n" + host + announced, 401},
      {"POST /mcp HTTP/1.1\r\n" + host + server.auth_header() + "Origin: https://example.com\r\n" + announced, 403},
      {"POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\n" + server.auth_header() + announced, 403},
      {"POST /nope HTTP/1.1\r\n" + host + announced, 404},
      {"PUT /event HTTP/1.1\r\n" + host + announced, 405},
      {"GET /event?key=wrong&kind=follow HTTP/1.1\r\n" + host + "\r\n", 401},
  };
  for (int round = 0; round < 3; ++round) {  // more refusals than places
    for (const auto& c : cases) {
      SCOPED_TRACE(c.head);
      RawConnection connection(server.port);
      const auto response = connection.exchange(c.head);
      EXPECT_EQ(response.status, c.status);
      EXPECT_NE(response.head.find("Connection: close"), std::string::npos);
      EXPECT_TRUE(connection.closed_by_server());
    }
  }
  RawConnection agent(server.port);
  EXPECT_EQ(agent.exchange(server.post("/mcp", PING, host + server.auth_header())).body, testing::PONG);
}

// What a refused client still sends is drained for a bounded time in all, however it keeps sending.
TEST(McpServerLifecycle, ARefusedClientThatKeepsSendingIsClosed) {
  ServerLimits limits;
  limits.linger_timeout = 500ms;
  ServerFixture server(testing::sample_state(), limits);
  RawConnection connection(server.port);
  EXPECT_EQ(connection.exchange("POST /mcp HTTP/1.1\r\n" + server.host_header() + "Content-Length: 100000\r\n\r\n").status,
            401u);
  const auto started = std::chrono::steady_clock::now();
  bool open = true;
  while (open && std::chrono::steady_clock::now() - started < 30s) {  // a byte every 100 ms
    open = connection.send("x");
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_FALSE(open) << "the refused connection was still read after 30 s";
}

TEST(McpServerLifecycle, AFloodOfRefusedConnectionsNeverClosesARealClientsRequest) {
  // Twenty pings, each on a new connection whose body is still on its way while a local client opens
  // more connections than there are places and sends each a wrong token, keeping them open.
  ServerFixture server;
  const std::string wrong = server.post("/mcp", PING, server.host_header() + server.auth_header(std::string(64, 'f')));
  const std::string ping = server.post("/mcp", PING, server.host_header() + server.auth_header());
  const std::size_t body_at = ping.size() - PING.size();
  std::deque<std::unique_ptr<RawConnection>> churn;
  int answered = 0;
  for (int i = 0; i < 20; ++i) {
    RawConnection agent(server.port);
    agent.send(ping.substr(0, body_at + 5));
    for (std::size_t n = 0; n <= ServerLimits{}.max_connections; ++n) {
      churn.push_back(std::make_unique<RawConnection>(server.port));
      churn.back()->exchange(wrong);
      if (churn.size() > ServerLimits{}.max_connections) churn.pop_front();
    }
    agent.send(ping.substr(body_at + 5));
    if (agent.read_response().body == testing::PONG) ++answered;
  }
  EXPECT_EQ(answered, 20);
}

TEST(McpServerLifecycle, ListenerAndConnectionsCloseWhenAProgramStarts) {
  ServerFixture server;
  RawConnection agent(server.port);
  ASSERT_EQ(agent.exchange(server.post("/mcp", PING, server.host_header() + server.auth_header())).status, 200u);
  const auto sockets = vellora::testing::tcp_sockets_on_port(server.port);
  ASSERT_EQ(sockets.size(), 2u) << "the listener and the accepted connection";
  for (int fd : sockets) EXPECT_TRUE(is_close_on_exec(fd)) << "descriptor " << fd;
}

TEST(McpServerLifecycle, TheFirstHeadHasAShortLimit) {
  ServerLimits limits;
  limits.head_timeout = 300ms;
  ServerFixture server(testing::sample_state(), limits);
  for (const std::string sent : {"", "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\n"}) {
    RawConnection slow(server.port);
    auto started = std::chrono::steady_clock::now();
    auto response = slow.exchange(sent);
    EXPECT_TRUE(response.closed);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s) << "sent: " << sent;
  }
  // A head in time leaves the body its own time.
  RawConnection steady(server.port);
  const std::string ping = server.post("/mcp", PING, server.host_header() + server.auth_header());
  const auto head_end = ping.find("\r\n\r\n") + 4;
  steady.send(ping.substr(0, head_end));
  std::this_thread::sleep_for(600ms);
  EXPECT_EQ(steady.exchange(ping.substr(head_end)).status, 200u);
}

// A body must keep coming: one that stops is cut off once the grace and the time its bytes earned at
// the floor rate have passed; one that keeps coming slowly is read to its end, past the grace.
TEST(McpServerLifecycle, ABodyMustKeepComing) {
  ServerLimits limits;
  // Each byte earns a second: a sender that stalls on a busy machine has seconds more in hand with
  // every byte it sends.
  limits.body_grace = 3s;
  limits.body_floor_bytes_per_second = 1;
  limits.head_timeout = 300ms;
  ServerFixture server(testing::sample_state(), limits);
  const std::string ping = server.post("/mcp", PING, server.host_header() + server.auth_header());
  const auto head_end = ping.find("\r\n\r\n") + 4;

  RawConnection stopped(server.port);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_TRUE(stopped.exchange(ping.substr(0, head_end + 1)).closed);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 30s) << "a body that stopped after a byte is not cut off";

  RawConnection trickling(server.port);
  trickling.send(ping.substr(0, head_end));
  for (std::size_t at = head_end; at < ping.size(); ++at) {  // a byte every 100 ms: past the grace in all
    trickling.send(ping.substr(at, 1));
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_EQ(trickling.read_response().body, testing::PONG);

  RawConnection idle(server.port);  // a connection that never sends a head is closed as well
  EXPECT_TRUE(idle.closed_by_server());
}

// The guard looks at the head before anything of the body is read, and the framework's own refusals
// come after it.
TEST(McpServerLifecycle, TheGuardComesBeforeTheBody) {
  ServerLimits limits;
  limits.body_limit = 100000;
  ServerFixture server(testing::sample_state(), limits);
  const std::string credentials = server.host_header() + server.auth_header();
  struct Case {
    std::string request;
    unsigned status;
    std::string body;
  };
  const std::vector<Case> cases = {
      {"POST /mcp HTTP/1.1\r\n" + credentials + "Content-Length: 100001\r\n\r\n", 413, "Payload Too Large"},
      {"POST /mcp HTTP/1.1\r\n" + server.host_header() + "Content-Length: 100001\r\n\r\n", 401, ""},
      {"POST /mcp HTTP/1.1\r\nContent-Length: 100001\r\n\r\n", 403, ""},
      {"POST /mcp HTTP/1.1\r\n" + server.host_header() + "Expect: 100-continue\r\nContent-Length: 5\r\n\r\n", 401, ""},
      {"NOT HTTP\r\n\r\n", 400, "Bad Request"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    RawConnection connection(server.port);
    const auto response = connection.exchange(c.request);
    EXPECT_EQ(response.status, c.status);
    EXPECT_EQ(response.body, c.body);
  }
  // curl asks before sending a larger body; the server lets it go on once the head has passed.
  RawConnection connection(server.port);
  auto interim = connection.exchange("POST /mcp HTTP/1.1\r\n" + credentials + "Expect: 100-continue\r\nContent-Length: " +
                                     std::to_string(PING.size()) + "\r\n\r\n");
  EXPECT_EQ(interim.status, 100u);
  auto response = connection.exchange(PING);
  EXPECT_EQ(response.status, 200u);
  EXPECT_EQ(response.body, testing::PONG);
}

TEST(McpServerLifecycle, PortTakenGivesTheErrorStatus) {
  boost::asio::io_context io;
  auto holder = bind_listener(io.get_executor(), 0);
  ASSERT_TRUE(holder);
  const std::uint16_t port = listener_port(**holder);

  std::vector<std::string> statuses;
  StatusSink sink = [&statuses](std::string_view state, std::optional<std::string> error) {
    statuses.push_back(std::string(state) + (error ? ": " + *error : ""));
  };
  ServerLimits limits;
  limits.bind_retry = 100ms;
  auto state = std::make_shared<McpServerState>(testing::TEST_TOKEN, std::make_shared<testing::FakeMcpHost>(), port);
  boost::asio::co_spawn(io, run_mcp_server(state, sink, std::make_shared<ServerControl>(), limits), boost::asio::detached);
  io.run();
  const std::vector<std::string> expected{
      "connected", "error: Port " + std::to_string(port) + " is not available: Address already in use"};
  EXPECT_EQ(statuses, expected);
}

}  // namespace
}  // namespace vellora::mcp
