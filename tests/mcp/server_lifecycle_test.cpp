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

  server.stop();
  EXPECT_TRUE(kept_alive.closed_by_server());
  EXPECT_TRUE(idle.closed_by_server());
  EXPECT_TRUE(vellora::testing::wait_until([&] { return server.ended.load(); }));
  EXPECT_THROW(RawConnection late(server.port), boost::system::system_error);
}

TEST(McpServerLifecycle, ConnectionsBeyondTheLimitAreClosed) {
  ServerLimits limits;
  limits.max_connections = 2;
  ServerFixture server(testing::sample_state(), limits);
  const std::string ping = server.post("/mcp", PING, server.host_header() + server.auth_header());
  auto first = std::make_unique<RawConnection>(server.port);
  RawConnection second(server.port);
  ASSERT_EQ(first->exchange(ping).status, 200u);
  ASSERT_EQ(second.exchange(ping).status, 200u);

  RawConnection third(server.port);
  EXPECT_TRUE(third.closed_by_server());

  first.reset();  // frees a place
  testing::RawResponse response;
  vellora::testing::wait_until([&] {  // the server may not have seen the close yet
    RawConnection fourth(server.port);
    response = fourth.exchange(ping);
    return !response.closed;
  });
  EXPECT_EQ(response.status, 200u);
}

TEST(McpServerLifecycle, ConnectionsThatSendNothingGiveWayOldestFirst) {
  ServerLimits limits;
  limits.max_connections = 2;
  ServerFixture server(testing::sample_state(), limits);
  const std::string ping = server.post("/mcp", PING, server.host_header() + server.auth_header());
  RawConnection idle_a(server.port);
  RawConnection idle_b(server.port);
  RawConnection agent(server.port);
  EXPECT_EQ(agent.exchange(ping).status, 200u);
  EXPECT_TRUE(idle_a.closed_by_server());

  // The agent has sent a request: the next newcomer closes the idle connection instead.
  RawConnection second_agent(server.port);
  EXPECT_EQ(second_agent.exchange(ping).status, 200u);
  EXPECT_TRUE(idle_b.closed_by_server());
  EXPECT_EQ(agent.exchange(ping).status, 200u);
  EXPECT_EQ(second_agent.exchange(ping).status, 200u);
}

TEST(McpServerLifecycle, ConnectionsRefusedByTheGuardGiveWayLikeSilentOnes) {
  // Every place held by a kept-alive connection that keeps sending requests the guard refuses: a
  // wrong token, a wrong event key, a web page's origin.
  ServerFixture server;
  const std::vector<std::string> refused = {
      server.post("/mcp", PING, server.host_header() + server.auth_header(std::string(64, 'f'))),
      server.get("/event?key=wrong&kind=follow", server.host_header()),
      server.post("/mcp", PING, server.host_header() + server.auth_header() + "Origin: https://example.com\r\n"),
  };
  std::vector<std::unique_ptr<RawConnection>> squatters;
  for (std::size_t i = 0; i < ServerLimits{}.max_connections; ++i) {
    squatters.push_back(std::make_unique<RawConnection>(server.port));
    const auto answer = squatters.back()->exchange(refused[i % refused.size()]);
    ASSERT_TRUE(answer.status == 401u || answer.status == 403u) << i << ": " << answer.status;
  }
  RawConnection agent(server.port);
  EXPECT_EQ(agent.exchange(server.post("/mcp", PING, server.host_header() + server.auth_header())).body, testing::PONG);
  EXPECT_TRUE(squatters.front()->closed_by_server()) << "the oldest refused connection gives way";
  EXPECT_EQ(squatters.back()->exchange(refused.back()).status, 403u) << "the others stay";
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
  limits.request_timeout = 20s;
  ServerFixture server(testing::sample_state(), limits);
  for (const std::string sent : {"", "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\n"}) {
    RawConnection slow(server.port);
    auto started = std::chrono::steady_clock::now();
    auto response = slow.exchange(sent);
    EXPECT_TRUE(response.closed);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s) << "sent: " << sent;
  }
  // A head in time leaves the body the whole request's time.
  RawConnection steady(server.port);
  const std::string ping = server.post("/mcp", PING, server.host_header() + server.auth_header());
  const auto head_end = ping.find("\r\n\r\n") + 4;
  steady.send(ping.substr(0, head_end));
  std::this_thread::sleep_for(600ms);
  EXPECT_EQ(steady.exchange(ping.substr(head_end)).status, 200u);
}

TEST(McpServerLifecycle, SlowRequestsAreCutOff) {
  ServerLimits limits;
  limits.request_timeout = 200ms;
  ServerFixture server(testing::sample_state(), limits);
  RawConnection slow(server.port);
  auto started = std::chrono::steady_clock::now();
  auto response = slow.exchange("POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 100\r\n\r\n{");
  EXPECT_TRUE(response.closed);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);

  RawConnection idle(server.port);  // an idle keep-alive connection is closed as well
  EXPECT_TRUE(idle.closed_by_server());
}

TEST(McpServerLifecycle, FrameworkRefusalsComeBeforeTheGuard) {
  ServerLimits limits;
  limits.body_limit = 100000;
  ServerFixture server(testing::sample_state(), limits);
  {
    RawConnection connection(server.port);
    auto response = connection.exchange("POST /mcp HTTP/1.1\r\nContent-Length: 100001\r\n\r\n");
    EXPECT_EQ(response.status, 413u);
    EXPECT_EQ(response.body, "Payload Too Large");
  }
  {
    RawConnection connection(server.port);
    auto response = connection.exchange("NOT HTTP\r\n\r\n");
    EXPECT_EQ(response.status, 400u);
  }
  {
    // curl asks before sending a larger body; the server lets it go on.
    RawConnection connection(server.port);
    auto interim = connection.exchange("POST /mcp HTTP/1.1\r\n" + server.host_header() + server.auth_header() +
                                       "Expect: 100-continue\r\nContent-Length: " + std::to_string(PING.size()) +
                                       "\r\n\r\n");
    EXPECT_EQ(interim.status, 100u);
    auto response = connection.exchange(PING);
    EXPECT_EQ(response.status, 200u);
    EXPECT_EQ(response.body, testing::PONG);
  }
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
