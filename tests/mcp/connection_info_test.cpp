// Connection info and token regeneration against the real live hub, with the server started through
// the hub's task factory.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <boost/asio/executor_work_guard.hpp>
#include <filesystem>
#include <fstream>

#include "live/live_event_channel.hpp"
#include "mcp/connection_info.hpp"
#include "mcp/request_guard.hpp"
#include "server_fixture.hpp"
#include "wait_until.hpp"

namespace vellora::mcp {
namespace {

using namespace std::chrono_literals;
using testing::PING;
using testing::RawConnection;

// Builds a real LiveHub whose only service task factory is the MCP one, with handlers running on
// an io_context shared by two threads. The work guard keeps io_.run() from returning while nothing
// is queued yet.
class HubFixture {
 public:
  HubFixture(std::filesystem::path token_path, std::string token)
      : work_(boost::asio::make_work_guard(io_)), channel_(live::make_live_event_channel()) {
    live::ServiceTaskFactory tasks;
    tasks.mcp = mcp_task_factory(io_.get_executor());
    live::LiveHostHooks hooks;
    // Every state read through the hub gets the fixed sample state, so mcp_info and the tools see
    // known content.
    hooks.reported_state = [] { return testing::sample_state(); };
    hub = std::make_shared<live::LiveHub>(hooks, std::move(token_path), channel_.first, std::move(token), tasks);
    for (auto& thread : threads_) thread = std::thread([this] { io_.run(); });
  }
  ~HubFixture() {
    // The server must be stopped before the work guard is released. Otherwise its pending handlers
    // would keep io_ from ever running out of work.
    live::apply_live_settings(hub, Json::object());  // stops the server
    // Dropping the guard lets run() return on both threads once the server's handlers finish,
    // which is what makes io_.stopped() become true.
    work_.reset();
    vellora::testing::wait_until([this] { return io_.stopped(); });
    io_.stop();
    for (auto& thread : threads_) thread.join();
  }

  std::shared_ptr<live::LiveHub> hub;

 private:
  boost::asio::io_context io_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
  std::pair<live::LiveEventSender, live::LiveEventReceiver> channel_;
  std::array<std::thread, 2> threads_;
};

std::uint16_t free_port() {
  boost::asio::io_context io;
  // Port 0 lets the system pick a free port. The listener closes when this function returns, so
  // the port is free again for the server to bind. The result is 0 if binding fails.
  auto listener = bind_listener(io.get_executor(), 0);
  return listener ? listener_port(**listener) : 0;
}

// Waits until the server on `port` answers; the response to `request` on a fresh connection.
testing::RawResponse first_answer(std::uint16_t port, const std::string& request) {
  testing::RawResponse response;
  // Each try uses a new connection. A refused connect throws and counts as not ready, and so does
  // a connection the server closed without answering.
  vellora::testing::wait_until([&] {
    try {
      RawConnection connection(port);
      response = connection.exchange(request);
      return !response.closed;
    } catch (const boost::system::system_error&) {
      return false;
    }
  });
  // A closed last response becomes a default RawResponse, not the closed one.
  return response.closed ? testing::RawResponse{} : response;
}

std::filesystem::path temp_folder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vellora-mcp-XXXXXX").string();
  // mkdtemp rewrites the XXXXXX in the buffer it is given, so the returned path is the unique
  // folder it created.
  return mkdtemp(pattern.data());
}

TEST(McpConnectionInfo, DefaultsToTheStandardPort) {
  HubFixture fixture("/nonexistent/mcp-token", testing::TEST_TOKEN);
  const Json info = mcp_info(*fixture.hub);
  EXPECT_EQ(compact(info), R"({"url":"http://127.0.0.1:47821/mcp","token":")" + testing::TEST_TOKEN +
                               R"(","eventUrl":"http://127.0.0.1:47821/event?key=)" + event_key(testing::TEST_TOKEN) +
                               R"("})");

  // Edits the hub's status under its lock. A discarded Json means that "port" is erased. Only a
  // usable integer changes the URL: 5000 gives port 5000, while "5000", -1, 5000.5 or a missing
  // port all fall back to 47821.
  auto url_with_port = [&](Json port) {
    fixture.hub->status.with([&](live::StatusState& status) {
      if (port.is_discarded()) {
        status.object["mcp"].erase("port");
      } else {
        status.object["mcp"]["port"] = port;
      }
    });
    return mcp_info(*fixture.hub)["url"].get<std::string>();
  };
  EXPECT_EQ(url_with_port(5000), "http://127.0.0.1:5000/mcp");
  EXPECT_EQ(url_with_port(Json(Json::value_t::discarded)), "http://127.0.0.1:47821/mcp");
  EXPECT_EQ(url_with_port("5000"), "http://127.0.0.1:47821/mcp");
  EXPECT_EQ(url_with_port(-1), "http://127.0.0.1:47821/mcp");
  EXPECT_EQ(url_with_port(5000.5), "http://127.0.0.1:47821/mcp");
}

TEST(McpConnectionInfo, RegenerationLocksOutTheOldTokenAtOnce) {
  const auto folder = temp_folder();
  HubFixture fixture(folder / "mcp-token", testing::TEST_TOKEN);
  // The port is picked before the settings are applied, so the server started by the MCP task
  // factory listens where the test expects.
  const std::uint16_t port = free_port();
  const Json settings = {{"live", {{"mcp", {{"enabled", true}, {"port", port}}}}}};
  live::apply_live_settings(fixture.hub, settings);

  const std::string host = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
  auto ping_with = [&](const std::string& token) {
    return "POST /mcp HTTP/1.1\r\n" + host + "Authorization: Bearer " + token + "\r\nContent-Length: " +
           std::to_string(PING.size()) + "\r\n\r\n" + PING;
  };
  auto event_with = [&](const std::string& token) {
    return "GET /event?key=" + event_key(token) + "&name=wave HTTP/1.1\r\n" + host + "\r\n";
  };
  ASSERT_EQ(first_answer(port, ping_with(testing::TEST_TOKEN)).status, 200u);
  EXPECT_EQ(mcp_info(*fixture.hub)["url"], "http://127.0.0.1:" + std::to_string(port) + "/mcp");

  // This connection is opened and served before regeneration and kept open, to check what happens
  // to it afterwards.
  RawConnection opened_before(port);
  ASSERT_EQ(opened_before.exchange(ping_with(testing::TEST_TOKEN)).status, 200u);

  // The callback reapplies the same settings, which restarts the server with the new token.
  // regenerate_mcp_token decides when to call it.
  auto info = regenerate_mcp_token(fixture.hub, [&] { live::apply_live_settings(fixture.hub, settings); });
  ASSERT_TRUE(info) << info.error();
  const std::string token = (*info)["token"].get<std::string>();
  EXPECT_NE(token, testing::TEST_TOKEN);
  // The new token must be exactly 64 lowercase hex characters.
  EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(token.size(), 64u);
  EXPECT_EQ((*info)["eventUrl"], "http://127.0.0.1:" + std::to_string(port) + "/event?key=" + event_key(token));
  EXPECT_EQ(live::read_mcp_token(*fixture.hub), token);

  std::ifstream file(folder / "mcp-token");
  std::string saved((std::istreambuf_iterator<char>(file)), {});
  EXPECT_EQ(saved, token);
  struct stat mode {};
  ASSERT_EQ(stat((folder / "mcp-token").c_str(), &mode), 0);
  // The saved file must hold only the token, readable and writable by its owner alone.
  EXPECT_EQ(mode.st_mode & 0777, 0600u);

  // The connection opened before is not served again, whatever it sends.
  EXPECT_TRUE(opened_before.exchange(ping_with(testing::TEST_TOKEN)).closed);

  // The restarted server knows only the new credentials.
  EXPECT_EQ(first_answer(port, ping_with(testing::TEST_TOKEN)).status, 401u);
  // The event key is derived from the token, so the old token's key is also refused.
  EXPECT_EQ(first_answer(port, event_with(testing::TEST_TOKEN)).status, 401u);
  EXPECT_EQ(first_answer(port, ping_with(token)).status, 200u);
  EXPECT_EQ(first_answer(port, event_with(token)).status, 200u);
  std::filesystem::remove_all(folder);
}

TEST(McpConnectionInfo, UnwritableTokenFileKeepsTheOldToken) {
  // /dev/null is not a directory, so saving fails with ENOTDIR.
  HubFixture fixture("/dev/null/mcp-token", testing::TEST_TOKEN);
  bool reapplied = false;
  auto info = regenerate_mcp_token(fixture.hub, [&] { reapplied = true; });
  ASSERT_FALSE(info);
  EXPECT_EQ(info.error(), "could not save the token: Not a directory");
  EXPECT_EQ(live::read_mcp_token(*fixture.hub), testing::TEST_TOKEN);
  // The reapply callback never runs when the save fails, so the server keeps the old token along
  // with the hub.
  EXPECT_FALSE(reapplied);
}

}  // namespace
}  // namespace vellora::mcp
