/*
 * Tests the live event task end to end, and the event channel beneath it. The RunningTask fixture
 * hands the fixture's receiver to start_live_events_task and runs the io_context on two threads.
 * Its teardown releases the work guard, stops the context and joins those threads. Task tests push
 * events through the hub's own sender and wait until the recorded emits show the outcome. The
 * channel tests use make_live_event_channel directly: several producer threads must keep
 * per-producer order with nothing lost, and a send must report failure once the receiver is
 * destroyed.
 */
#include <thread>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>
#include <gtest/gtest.h>

#include "live/live_events_task.hpp"
#include "live_test_support.hpp"
#include "wait_until.hpp"

namespace vellora::live {
namespace {

namespace asio = boost::asio;
using Json = nlohmann::ordered_json;
using testing::HubFixture;

class RunningTask : public ::testing::Test {
 protected:
  // Can run only once per test, because it moves the fixture's receiver out and then resets the
  // pointer. Settings applied before it are already in the hub when the first event arrives.
  void start() {
    start_live_events_task(io_.get_executor(), std::move(*f_.receiver), f_.hub);
    f_.receiver.reset();
    for (int i = 0; i < 2; ++i) threads_.emplace_back([this] { io_.run(); });
  }
  // Dropping the guard first lets run() return once the context is idle. stop() ends it even while
  // the task still waits for events, and the join makes sure no thread outlives io_ or the
  // fixture.
  void TearDown() override {
    work_.reset();
    io_.stop();
    for (auto& t : threads_) t.join();
  }

  // Declared before the fixture: the hub's queue uses a strand of this context, so the context must
  // outlive it.
  asio::io_context io_;
  // Members are destroyed in reverse order, so the fixture and its hub go before io_, as the note
  // above requires.
  HubFixture f_;
  // Keeps io_.run() from returning while the task has no work queued; the optional lets TearDown
  // release it before stopping.
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work_{io_.get_executor()};
  std::vector<std::thread> threads_;
};

// A chat message from a fake chat source: one activity line, the collected commands to the avatar
// window in rule order, then the live status to every window.
TEST_F(RunningTask, RoadOfOneChatMessage) {
  // The chat below comes from a subscriber who is not a moderator. The moderators rule must stay
  // silent, so only the wave rule's two actions and the contains rule's expression reach the
  // avatar.
  apply_live_settings(f_.hub, Json{{"rules", Json::array({
      Json{{"id", "wave"}, {"trigger", {{"kind", "command"}, {"command", "!wave"}}},
           {"actions", {{{"type", "motion"}, {"id", "wave"}}, {{"type", "say"}, {"text", "Hi {user}!"}, {"seconds", 3}}}}},
      Json{{"id", "mods"}, {"who", "moderators"}, {"trigger", {{"kind", "chat"}}},
           {"actions", {{{"type", "expression"}, {"id", "angry"}}}}},
      Json{{"id", "any"}, {"trigger", {{"kind", "contains"}, {"text", "HI"}}},
           {"actions", {{{"type", "expression"}, {"id", "smile"}, {"seconds", 2}}}}},
  })}});
  // Applying settings can publish status of its own; clearing here makes the size check below
  // count only what this one message produced.
  f_.emits.clear();
  start();

  // What a chat client does: clean the event, send it on its own sender.
  const LiveEventSender source = f_.hub->events_tx;
  // Sanitizing trims the padded user name and drops the zero-width mark, giving "Hi Ann!". It also
  // collapses the spaces and tab in the text, giving the activity line "Ann: !WAVE hi all".
  source.send(sanitize_live_event(LiveEvent::Chat{"  Ann\xe2\x80\x8b ", "!WAVE   hi\tall", false, false, true}));
  // The status is published after the commands, so once it appears every command for this event is
  // already recorded.
  ASSERT_TRUE(vellora::testing::wait_until([&] { return f_.emits.count("vask://live-status") == 1; }));

  const auto emitted = f_.emits.entries();
  // Three commands in rule order, then one status for all windows.
  ASSERT_EQ(emitted.size(), 4u);
  EXPECT_EQ(emitted[0].target, "avatar");
  EXPECT_EQ(emitted[0].event, "vask://command");
  EXPECT_EQ(emitted[0].payload, R"({"type":"motion","id":"wave"})");
  EXPECT_EQ(emitted[1].payload, R"({"type":"say","text":"Hi Ann!","seconds":3})");
  EXPECT_EQ(emitted[2].payload, R"({"type":"expression","id":"smile","seconds":2})");
  EXPECT_EQ(emitted[3].target, "all");
  EXPECT_EQ(emitted[3].json()["activity"], Json::array({"Ann: !WAVE hi all"}));
  EXPECT_EQ(emitted[3].json()["twitch"]["state"], "off");
}

TEST_F(RunningTask, UnmatchedEventsStillLogAndPublishInArrivalOrder) {
  start();
  const LiveEventSender source = f_.hub->events_tx;
  // No rules are loaded, so none of these raids produces a command; each one still adds an
  // activity line and one status emit.
  for (int i = 0; i < 50; ++i) source.send(LiveEvent::Raid{"r" + std::to_string(i), static_cast<std::uint32_t>(i)});
  ASSERT_TRUE(vellora::testing::wait_until([&] { return f_.emits.count("vask://live-status") == 50; }));
  const Json last = f_.emits.entries().back().json();
  // The log keeps the newest 40 lines: 50 raids minus 40 kept leaves r10 as the oldest line.
  ASSERT_EQ(last["activity"].size(), 40u);
  EXPECT_EQ(last["activity"].front(), "r10 raided with 10");
  EXPECT_EQ(last["activity"].back(), "r49 raided with 49");
  EXPECT_EQ(f_.emits.count("vask://command"), 0u);
}

// Each producer tags events with its index in name and a running number in text. The consumer
// coroutine checks that every producer's numbers arrive as 0, 1, 2 and so on, with no gap and no
// swap.
TEST(LiveEventChannel, ManyProducersKeepTheirOwnOrderAndNothingIsLost) {
  asio::io_context io;
  auto [tx, rx] = make_live_event_channel();
  constexpr int kProducers = 4;
  constexpr int kEach = 5000;
  std::vector<int> next(kProducers, 0);
  int received = 0;
  bool in_order = true;
  asio::co_spawn(
      asio::make_strand(io),
      [&, receiver = std::move(rx)]() mutable -> asio::awaitable<void> {
        // receive() yields an empty result once every sender is gone and the queue is drained.
        // That ends the loop and lets io.run() return so the consumer thread can be joined.
        while (auto event = co_await receiver.receive()) {
          const auto* custom = event->as<LiveEvent::Custom>();
          const int producer = std::stoi(custom->name);
          in_order = in_order && std::stoi(custom->text) == next[producer];
          ++next[producer];
          ++received;
        }
      },
      asio::detached);
  std::thread consumer([&] { io.run(); });
  {
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p)
      producers.emplace_back([p, sender = tx] {
        for (int i = 0; i < kEach; ++i) sender.send(LiveEvent::Custom{std::to_string(p), std::to_string(i)});
      });
    for (auto& t : producers) t.join();
  }
  // The producer copies are already gone with their threads; replacing tx drops the last sender.
  tx = LiveEventSender();  // the last sender leaves: the receiver sees the end once drained
  consumer.join();
  // 4 producers times 5000 events gives 20000.
  EXPECT_EQ(received, kProducers * kEach);
  EXPECT_TRUE(in_order);
}

// send() reports delivery: true while a receiver exists, false once it has been destroyed, and
// false on a default-constructed sender.
TEST(LiveEventChannel, SendsAfterTheReceiverIsGoneAreDropped) {
  auto [tx, rx] = make_live_event_channel();
  EXPECT_TRUE(tx.send(LiveEvent::Follow{"a"}));
  EXPECT_EQ(rx.queued(), 1u);
  { LiveEventReceiver gone = std::move(rx); }
  EXPECT_FALSE(tx.send(LiveEvent::Follow{"b"}));
  EXPECT_FALSE(LiveEventSender().send(LiveEvent::Follow{"c"}));
}

}  // namespace
}  // namespace vellora::live
