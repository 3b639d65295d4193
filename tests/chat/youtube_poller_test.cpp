#include "chat/youtube_poller.hpp"

#include <atomic>
#include <fstream>

#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include "chat_test_support.hpp"

namespace vellora::chat {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using live::LiveEvent;
using testing::RecordingHub;
using testing::states;

struct YoutubeRun {
  std::vector<testing::StatusRecord> statuses;
  std::vector<LiveEvent> events;
  std::vector<std::string> requests;
  bool finished = false;
};

YoutubeOptions quick() {
  YoutubeOptions options;
  options.request_limit = 10s;  // room for a busy machine; the tests of the limit set their own
  options.first_delay = 20ms;  // waits 40, 80, 160 ms ...
  options.max_delay = 160ms;
  options.interval_scale = 0.01;  // a 2-second poll becomes 20 ms
  return options;
}

// The task's libcurl clients, made as it makes them itself, counted while alive: a request given up
// goes on on a thread of its own holding its client, and must not outlive the test (its libcurl would
// run on while the test program ends).
std::function<Expected<HttpGet>()> counted_clients(const YoutubeOptions& options, std::shared_ptr<std::atomic<int>> alive) {
  return [limit = options.request_limit, ca_file = options.ca_file, alive]() -> Expected<HttpGet> {
    auto made = HttpGetClient::create(limit, ca_file);
    if (!made) return fail(made.error());
    struct Counted {
      std::unique_ptr<HttpGetClient> client;
      std::shared_ptr<std::atomic<int>> alive;
      ~Counted() {
        client.reset();
        --*alive;
      }
    };
    ++*alive;
    auto counted = std::make_shared<Counted>(std::move(*made), alive);
    return HttpGet([counted](const std::string& url, const std::function<bool()>& keep_going) {
      return counted->client->get(url, keep_going);
    });
  };
}

// Runs the poller against the fake until `done` holds for what has been seen so far, then cancels it
// and waits for it to end. `finished` tells whether it had ended by itself.
YoutubeRun run_against(const live::Json& script, YoutubeOptions options,
                       const std::function<bool(const YoutubeRun&)>& done) {
  auto ca = testing::test_ca();
  auto log = testing::temp_dir("youtube") / "requests.log";
  std::filesystem::remove(log);
  testing::FakeServer server({"/usr/bin/python3", (testing::source_dir() / "fake_youtube.py").string(), ca.string(),
                              log.string(), script.dump()});
  RecordingHub recording("youtube");
  options.api_base = "https://localhost:" + server.port() + "/youtube/v3";
  options.ca_file = (ca / "ca.pem").string();
  const auto clients = std::make_shared<std::atomic<int>>(0);
  options.make_client = counted_clients(options, clients);
  live::YoutubeTaskArgs args{"dQw4w9WgXcQ", "KEY", recording.sender(), recording.hub,
                             recording.reporter(live::Service::Youtube)};
  asio::io_context io;
  auto handle = start_youtube_task(io.get_executor(), std::move(args), options);
  YoutubeRun run;
  const auto look = [&] {
    run.statuses = recording.records();
    for (auto& event : recording.drain()) run.events.push_back(std::move(event));
    run.requests.clear();
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) run.requests.push_back(line);
  };
  testing::run_until(io, [&] {
    run.finished = handle.finished();
    look();
    return done(run);
  });
  handle.cancel();
  recording.hub->status.with([](live::StatusState& s) { ++s.generation[1]; });  // as the supervisor does
  testing::run_until(io, [&] { return handle.finished(); });
  EXPECT_TRUE(handle.finished()) << "the task ends once cancelled";
  EXPECT_TRUE(vellora::testing::wait_until([&] { return *clients == 0; })) << "a request given up never ended";
  look();
  return run;
}

live::Json item(const char* type, const char* user, live::Json snippet = live::Json::object()) {
  snippet["type"] = type;
  return {{"snippet", snippet}, {"authorDetails", {{"displayName", user}}}};
}

TEST(YoutubePoller, SkipsTheBacklogThenRaisesEventsInOrderWithPageTokens) {
  live::Json lookup = {{"items", {{{"liveStreamingDetails", {{"activeLiveChatId", "CHAT 1"}}}}}}};
  live::Json backlog = {{"items", {item("textMessageEvent", "Old", {{"displayMessage", "before"}})}},
                        {"nextPageToken", "t1"}, {"pollingIntervalMillis", 500}};
  live::Json fresh = {{"items",
                       {item("textMessageEvent", "Ann", {{"displayMessage", "hi"}}),
                        item("superChatEvent", "Bo", {{"superChatDetails", {{"amountDisplayString", "$5.00"}, {"userComment", "gg"}}}}),
                        item("pollEvent", "Skip"),
                        item("membershipGiftingEvent", "Cy", {{"membershipGiftingDetails", {{"giftMembershipsCount", 5}}}})}},
                      {"nextPageToken", ""}, {"pollingIntervalMillis", 2000}};
  live::Json quiet = {{"items", live::Json::array()}, {"pollingIntervalMillis", 60000}};
  auto run = run_against({{{"status", 200}, {"json", lookup}}, {{"status", 200}, {"json", backlog}},
                          {{"status", 200}, {"json", fresh}}, {{"status", 200}, {"json", quiet}}},
                         quick(), [](const YoutubeRun& seen) { return seen.requests.size() >= 4; });

  ASSERT_GE(run.requests.size(), 4u);
  EXPECT_EQ(run.requests[0], "/youtube/v3/videos?part=liveStreamingDetails&id=dQw4w9WgXcQ&key=KEY");
  EXPECT_EQ(run.requests[1], "/youtube/v3/liveChat/messages?liveChatId=CHAT+1&part=snippet%2CauthorDetails&maxResults=200&key=KEY");
  EXPECT_EQ(run.requests[2], run.requests[1] + "&pageToken=t1");
  EXPECT_EQ(run.requests[3], run.requests[1]);  // an empty token leaves pageToken out

  ASSERT_EQ(run.events.size(), 3u);
  EXPECT_EQ(run.events[0].as<LiveEvent::Chat>()->user, "Ann");
  EXPECT_EQ(run.events[1].as<LiveEvent::SuperChat>()->amount, "$5.00");
  EXPECT_EQ(run.events[2].as<LiveEvent::Gift>()->count, 5u);
  EXPECT_EQ(states(run.statuses), (std::vector<std::string>{"connecting", "connected"}));
}

TEST(YoutubePoller, FatalErrorsEndTheTask) {
  struct Case {
    live::Json reply;
    const char* error;
  };
  const Case cases[] = {
      {{{"status", 200}, {"json", {{"items", live::Json::array()}}}}, "That video is not live, or has no live chat."},
      {{{"status", 400}, {"json", {{"error", {{"errors", {{{"reason", "keyInvalid"}}}}}}}}}, "YouTube rejected the API key."},
      {{{"status", 403}, {"json", {{"error", {{"errors", {{{"reason", "liveChatEnded"}}}}}}}}}, "That stream's chat has ended."},
  };
  for (const auto& c : cases) {
    auto run = run_against(live::Json::array({c.reply}), quick(), [](const YoutubeRun& seen) { return seen.finished; });
    EXPECT_TRUE(run.finished) << c.error;
    EXPECT_EQ(run.requests.size(), 1u) << c.error;
    EXPECT_EQ(states(run.statuses), (std::vector<std::string>{"connecting", std::string("error: ") + c.error}));
  }
}

TEST(YoutubePoller, RetriesWithDoublingDelaysAndNeverResetsThem) {
  live::Json lookup = {{"items", {{{"liveStreamingDetails", {{"activeLiveChatId", "C"}}}}}}};
  live::Json quota = {{"error", {{"errors", {{{"reason", "quotaExceeded"}}}}}}};
  live::Json forbidden_key = {{"error", {{"errors", {{{"reason", "keyInvalid"}}}}}}};
  // Waits of 100, 200, 400, 400 ms: a scheduler late by a few hundred ms still keeps them apart.
  auto options = quick();
  options.first_delay = 50ms;
  options.max_delay = 400ms;
  auto run = run_against({{{"status", 403}, {"json", quota}},
                          {{"status", 500}, {"raw", "<html>oops</html>"}},
                          {{"status", 403}, {"json", forbidden_key}},
                          {{"status", 200}, {"json", lookup}},
                          {{"status", 403}, {"json", quota}}},
                         options, [](const YoutubeRun& seen) { return seen.statuses.size() >= 10; });
  EXPECT_FALSE(run.finished);
  auto seen = states(run.statuses);
  ASSERT_GE(seen.size(), 9u);
  EXPECT_EQ((std::vector<std::string>(seen.begin(), seen.begin() + 9)),
            (std::vector<std::string>{"connecting", "error: The API key has used its daily quota.", "connecting",
                                      "error: YouTube sent an unreadable reply.", "connecting",
                                      "error: YouTube returned an error (403).", "connecting", "connected",
                                      "error: The API key has used its daily quota."}));
  auto gap = [&](std::size_t i) { return run.statuses[i + 1].at - run.statuses[i].at; };
  EXPECT_GE(gap(1), 100ms);
  EXPECT_GE(gap(3), 200ms);
  EXPECT_GE(gap(5), 400ms);
  EXPECT_LT(gap(5), 800ms);  // capped
  ASSERT_GE(run.statuses.size(), 10u);
  EXPECT_GE(gap(8), 400ms);  // the delay was not reset by the successful lookup
}

TEST(YoutubePoller, AHangingRequestCountsAsUnreachable) {
  auto options = quick();
  options.request_limit = 200ms;
  auto run = run_against(live::Json::array({{{"status", 200}, {"json", live::Json::object()}, {"delay", 3}}}), options,
                         [](const YoutubeRun& seen) { return seen.statuses.size() >= 2; });
  auto seen = states(run.statuses);
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen[1], "error: Could not reach YouTube.");
}

// libcurl waits for its resolver thread however long the lookup stalls; a request that stalls so
// must not hold the request limit or a cancellation back.
// A task whose every request stalls until `stall` is released.
live::ServiceTaskHandle start_stalled(asio::io_context& io, const testing::Stall& stall, const RecordingHub& recording,
                                      YoutubeOptions options) {
  options.make_client = [wait = stall.call()]() -> Expected<HttpGet> {
    return HttpGet([wait](const std::string&, const std::function<bool()>&) -> Expected<HttpReply> {
      wait();
      return fail("released at the end of the test");
    });
  };
  live::YoutubeTaskArgs args{"dQw4w9WgXcQ", "KEY", recording.sender(), recording.hub,
                             recording.reporter(live::Service::Youtube)};
  return start_youtube_task(io.get_executor(), std::move(args), options);
}

TEST(YoutubePoller, AStalledRequestEndsAtTheLimitAndOnCancellation) {
  testing::Stall stall;
  RecordingHub recording("youtube");
  auto options = quick();
  options.request_limit = 1s;
  asio::io_context io;
  auto handle = start_stalled(io, stall, recording, options);

  testing::expect_stall_gives_way(io, recording, stall, handle, live::Service::Youtube, "Could not reach YouTube.");
}

// A task cancelled during a request writes nothing more, even before the supervisor moves the
// status generation on: its given-up request must not show as an error.
TEST(YoutubePoller, ACancelledTaskWritesNoStatusAfterItsRequest) {
  testing::Stall stall;
  RecordingHub recording("youtube");
  asio::io_context io;
  auto handle = start_stalled(io, stall, recording, quick());
  testing::run_until(io, [&] { return stall.entered() == 1; });
  ASSERT_EQ(stall.entered(), 1);

  handle.cancel();
  testing::run_until(io, [&] { return handle.finished(); });
  EXPECT_TRUE(handle.finished());
  EXPECT_EQ(states(recording.records()), std::vector<std::string>{"connecting"});
}

}  // namespace
}  // namespace vellora::chat
