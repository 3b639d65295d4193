#include "chat/twitch_client.hpp"

#include <algorithm>
#include <fstream>

#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include "chat_test_support.hpp"
#include "common/close_on_exec.hpp"
#include "open_descriptors.hpp"

namespace vellora::chat {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using live::LiveEvent;
using testing::RecordingHub;
using testing::states;

struct TwitchRun {
  std::vector<testing::StatusRecord> statuses;
  std::vector<LiveEvent> events;
  std::vector<std::pair<int, std::string>> frames;  // what the client sent, by connection
  std::vector<int> inherited_sockets;  // at each "connected": sockets to the server without close-on-exec
};

// Runs the client against the fake until it has published `statuses` states, then cancels it and
// waits for it to end.
TwitchRun run_against(const std::string& scenarios, TwitchTimings timings, std::size_t statuses,
                      bool trust_test_ca = true) {
  auto ca = testing::test_ca();
  auto log = testing::temp_dir("twitch") / (scenarios + ".log");
  std::filesystem::remove(log);
  testing::FakeServer server({"/usr/bin/python3", (testing::source_dir() / "fake_twitch.py").string(), ca.string(),
                              log.string(), scenarios});
  RecordingHub recording("twitch");
  std::vector<int> inherited;
  recording.on_state = [&inherited, port = static_cast<std::uint16_t>(std::stoi(server.port()))](const std::string& state) {
    if (state != "connected") return;
    const auto sockets = vellora::testing::tcp_sockets_on_port(port, true);
    const auto open = [](int fd) { return !is_close_on_exec(fd); };
    inherited.push_back(static_cast<int>(std::count_if(sockets.begin(), sockets.end(), open)));
  };
  TwitchOptions options{{"localhost", server.port(), "/", trust_test_ca ? (ca / "ca.pem").string() : ""}, timings};
  live::TwitchTaskArgs args{"chan", recording.sender(), recording.hub, recording.reporter(live::Service::Twitch)};
  asio::io_context io;
  auto handle = start_twitch_task(io.get_executor(), std::move(args), options);
  testing::run_until(io, [&] { return recording.records().size() >= statuses; });
  handle.cancel();
  testing::run_until(io, [&] { return handle.finished(); });
  EXPECT_TRUE(handle.finished()) << "the task ends once cancelled";

  TwitchRun run{recording.records(), recording.drain(), {}, inherited};
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) {
    auto record = live::Json::parse(line);
    run.frames.emplace_back(record["conn"].get<int>(), record["frame"].get<std::string>());
  }
  return run;
}

TwitchTimings quick() {
  // Limits with room for a busy machine, where the fake may stall for a while; the tests of a limit
  // set their own.
  TwitchTimings t;
  t.connect_limit = 10s;
  t.read_limit = 1500ms;
  t.first_delay = 50ms;
  t.max_delay = 400ms;
  return t;
}

TEST(TwitchClient, LogsInReadsChatAnswersPingAndEndsCleanlyOnClose) {
  auto run = run_against("chat,quiet", quick(), 5);

  ASSERT_GE(run.frames.size(), 4u);
  EXPECT_EQ(run.frames[0].second, "CAP REQ :twitch.tv/tags twitch.tv/commands");
  EXPECT_TRUE(run.frames[1].second.rfind("NICK justinfan", 0) == 0) << run.frames[1].second;
  EXPECT_EQ(run.frames[2].second, "JOIN #chan");
  EXPECT_EQ(run.frames[3].second, "PONG :tmi.twitch.tv");
  EXPECT_EQ(run.frames[3].first, 1);

  ASSERT_EQ(run.events.size(), 7u);
  EXPECT_EQ(run.events[0].as<LiveEvent::Chat>()->user, "Alice");
  EXPECT_TRUE(run.events[0].as<LiveEvent::Chat>()->subscriber);
  EXPECT_EQ(run.events[1].as<LiveEvent::Cheer>()->bits, 100u);
  EXPECT_EQ(run.events[2].as<LiveEvent::Subscribe>()->months, 1u);
  EXPECT_EQ(run.events[3].as<LiveEvent::Subscribe>()->months, 14u);
  EXPECT_EQ(run.events[4].as<LiveEvent::Gift>()->count, 5u);
  EXPECT_EQ(run.events[5].as<LiveEvent::Raid>()->user, "Fox");
  EXPECT_EQ(run.events[6].as<LiveEvent::Chat>()->text, "after the binary frame");

  // Connected on 366, a clean end on the close frame, then the second connection goes quiet.
  auto seen = states(run.statuses);
  ASSERT_GE(seen.size(), 5u);
  EXPECT_EQ((std::vector<std::string>(seen.begin(), seen.begin() + 5)),
            (std::vector<std::string>{"connecting", "connected", "connecting", "error: Twitch went quiet.", "connecting"}));
  // A clean end waits the first delay before reconnecting.
  EXPECT_GE(run.statuses[2].at - run.statuses[1].at, 50ms);
  // No program started meanwhile (a web process) inherits a connection.
  ASSERT_FALSE(run.inherited_sockets.empty());
  EXPECT_EQ(run.inherited_sockets, std::vector<int>(run.inherited_sockets.size(), 0));
}

TEST(TwitchClient, ReconnectAndTheServersEndAreCleanAResetIsAnError) {
  // RECONNECT; the stream's end without a close frame (TLS close, bare TCP end); then a reset.
  auto timings = quick();
  timings.read_limit = 5s;  // a session that ends must not wait for the read limit either
  auto run = run_against("reconnect,end,cut,reset", timings, 9);
  auto seen = states(run.statuses);
  ASSERT_GE(seen.size(), 9u);
  EXPECT_EQ((std::vector<std::string>(seen.begin(), seen.begin() + 8)),
            (std::vector<std::string>{"connecting", "connected", "connecting", "connected", "connecting", "connected",
                                      "connecting", "connected"}));
  EXPECT_EQ(seen[8].rfind("error: Twitch connection dropped: ", 0), 0u) << seen[8];
  // Each clean end waits the first delay, not a doubled one.
  for (std::size_t i : {2u, 4u, 6u}) {
    const auto waited = run.statuses[i].at - run.statuses[i - 1].at;
    EXPECT_GE(waited, 50ms) << i;
    EXPECT_LT(waited, 1s) << i;
  }
}

TEST(TwitchClient, WebSocketPingsAloneKeepAQuietConnection) {
  // Pings every 200 ms for 2.4 s against the 1.5 s read limit, then a close (a clean end).
  auto run = run_against("pings-200,quiet", quick(), 3);
  auto seen = states(run.statuses);
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ((std::vector<std::string>(seen.begin(), seen.begin() + 3)),
            (std::vector<std::string>{"connecting", "connected", "connecting"}));
  EXPECT_GE(run.statuses[2].at - run.statuses[1].at, 2300ms);
}

TEST(TwitchClient, StalledHandshakeTimesOutAndDelaysDouble) {
  auto timings = quick();
  timings.connect_limit = 150ms;
  timings.first_delay = 100ms;
  timings.max_delay = 400ms;
  // connecting, then three rounds of an error and the next attempt.
  auto run = run_against("stall", timings, 7);
  std::vector<std::chrono::milliseconds> waits;
  for (std::size_t i = 1; i < run.statuses.size(); ++i) {
    if (run.statuses[i].state == "error") EXPECT_EQ(run.statuses[i].error, "Twitch did not answer.");
    if (run.statuses[i].state == "connecting") {
      waits.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(run.statuses[i].at - run.statuses[i - 1].at));
    }
  }
  ASSERT_GE(waits.size(), 3u);
  // 2x, 4x, then capped: 200, 400, 400 ms (timers never fire early; a late one has 200 ms and more).
  EXPECT_GE(waits[0], 200ms);
  EXPECT_LT(waits[0], 400ms);
  EXPECT_GE(waits[1], 400ms);
  EXPECT_GE(waits[2], 400ms);
  EXPECT_LT(waits[2], 800ms);
}

TEST(TwitchClient, RefusesAServerItCannotVerify) {
  auto run = run_against("chat", quick(), 2, /*trust_test_ca=*/false);
  ASSERT_GE(run.statuses.size(), 2u);
  EXPECT_EQ(run.statuses[1].state, "error");
  EXPECT_EQ(run.statuses[1].error.rfind("Could not reach Twitch: ", 0), 0u) << run.statuses[1].error;
  EXPECT_TRUE(run.events.empty());
}

// The name lookup cannot be interrupted: a resolver that stalls must not hold the connect limit or a
// cancellation back.
TEST(TwitchClient, AStalledNameLookupEndsAtTheConnectLimitAndOnCancellation) {
  testing::Stall stall;
  RecordingHub recording("twitch");
  TwitchOptions options{{"irc.invalid", "443", "/", ""}, quick()};
  options.timings.connect_limit = 1s;
  options.timings.first_delay = 20ms;
  options.lookup = [wait = stall.call()](const std::string&, const std::string&) -> Expected<Endpoints> {
    wait();
    return fail("released at the end of the test");
  };
  live::TwitchTaskArgs args{"chan", recording.sender(), recording.hub, recording.reporter(live::Service::Twitch)};
  asio::io_context io;
  auto handle = start_twitch_task(io.get_executor(), std::move(args), options);

  testing::expect_stall_gives_way(io, recording, stall, handle, live::Service::Twitch, "Twitch did not answer.");
}

}  // namespace
}  // namespace vellora::chat
