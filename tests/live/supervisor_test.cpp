/*
 * Tests the supervisor side of the hub. It normalises settings, covering Twitch channel names and
 * the MCP port, and keeps the status snapshot with its capped activity log. apply_live_settings
 * compares each service's derived config with the running one and starts, restarts or cancels
 * tasks, here through TaskRecorder. Status is written through a StatusReporter tied to one task
 * start. Once that task is replaced, switched off or its slot cleared, the reporter's writes are
 * refused, so late reports cannot overwrite the current state. Rules are reloaded on every apply,
 * with cooldowns kept for ids that remain. The last test covers cancelling a coroutine started
 * with spawn_service_task.
 */
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <gtest/gtest.h>

#include "live/service_task_spawn.hpp"
#include "live_test_support.hpp"
#include "wait_until.hpp"

namespace vellora::live {
namespace {

using Json = nlohmann::ordered_json;
using testing::HubFixture;

constexpr char kVideo[] = "dQw4w9WgXcQ";

// Builds a full settings document with the "live" section and the rules list at top level.
Json settings_with(Json live, Json rules = Json::array()) { return Json{{"live", std::move(live)}, {"rules", std::move(rules)}}; }

// Reads one service's entry from a fresh snapshot.
Json status_of(HubFixture& f, const char* service) { return live_status_snapshot(*f.hub)[service]; }

// Normalising trims Unicode white space, strips "#", keeps what follows the last "/" and
// lowercases the result. Validity then needs ASCII letters, digits or underscore within the length
// limits: two characters is too short, 25 is allowed and 26 too long.
TEST(TwitchChannel, NormalisedAndValidated) {
  const struct {
    std::string input;
    std::string normalised;
    bool valid;
  } cases[] = {
      {"#Some_Name", "some_name", true},
      {"https://www.twitch.tv/SomeName", "somename", true},
      {"ab", "ab", false},
      {"a-b-c", "a-b-c", false},
      {"https://twitch.tv/", "", false},
      {"\xe3\x80\x80 ##Ann_01\xc2\xa0", "ann_01", true},
      {"a/b/#abc", "#abc", false},                   // "#" is removed before the last "/" is looked for
      {"\xe2\x84\xaa" "aaa", "kaaa", true},          // Kelvin sign lower-cases to ASCII k
      {"\xc3\x80" "BC", "\xc3\xa0" "bc", false},     // ÀBC: lower-cased, but not ASCII
      {std::string(25, 'A'), std::string(25, 'a'), true},
      {std::string(26, 'a'), std::string(26, 'a'), false},
      {"abc def", "abc def", false},
      {"", "", false},
  };
  for (const auto& c : cases) {
    const auto normalised = normalize_twitch_channel(c.input);
    EXPECT_EQ(normalised, c.normalised) << c.input;
    EXPECT_EQ(is_valid_twitch_channel(normalised), c.valid) << c.input;
  }
}

// Only a JSON integer from 1024 to 65535 is taken. Strings, booleans, null, fractions (even
// 5000.0) and out-of-range numbers fall back to 47821, as does a missing key.
TEST(McpPort, ReadOnlyAsAnIntegerInRange) {
  const struct {
    Json port;
    std::uint16_t expected;
  } cases[] = {{80, 47821},    {70000, 47821}, {"5000", 47821}, {5000.5, 47821}, {5000.0, 47821},
               {-1, 47821},    {1023, 47821},  {1024, 1024},    {65535, 65535},  {5000, 5000},
               {true, 47821},  {nullptr, 47821}};
  for (const auto& c : cases)
    EXPECT_EQ(read_mcp_port(Json{{"live", {{"mcp", {{"port", c.port}}}}}}), c.expected) << c.port.dump();
  EXPECT_EQ(read_mcp_port(Json::object()), 47821);
}

// Keys come out as twitch, youtube, mcp and activity in that order, and mcp also carries its port.
TEST(LiveHub, StatusSnapshotKeepsKeyOrderAndTheActivityLogKeeps40) {
  HubFixture f;
  EXPECT_EQ(live_status_snapshot(*f.hub).dump(),
            R"({"twitch":{"state":"off","error":null},"youtube":{"state":"off","error":null},)"
            R"("mcp":{"state":"off","error":null,"port":47821},"activity":[]})");
  for (int i = 1; i <= 41; ++i) push_activity(*f.hub, "line " + std::to_string(i));
  const Json activity = live_status_snapshot(*f.hub)["activity"];
  ASSERT_EQ(activity.size(), 40u);
  EXPECT_EQ(activity.front(), "line 2");
  EXPECT_EQ(activity.back(), "line 41");
  EXPECT_EQ(read_mcp_token(*f.hub), std::string(64, 'a'));

  // The published text is the same document; odd lines stay valid JSON.
  push_activity(*f.hub, "Ann: \"quoted\" \\ t\u00e0b\x01 \xff");
  // The published text matches a dump that replaces invalid UTF-8: the invalid byte becomes
  // U+FFFD, while the control byte and the quotes are escaped and survive.
  const std::string text = live_status_snapshot_text(*f.hub);
  const auto replaced = live_status_snapshot(*f.hub).dump(-1, ' ', false, Json::error_handler_t::replace);
  EXPECT_EQ(Json::parse(text), Json::parse(replaced));
  EXPECT_EQ(Json::parse(text)["activity"].back(), "Ann: \"quoted\" \\ t\u00e0b\x01 \ufffd");
}

// Invalid or disabled services start no task. Each apply publishes one status emit per such
// service: three here, six after the second apply.
TEST(Supervisor, ValidationErrorsAndOffArePublishedOnEveryApply) {
  HubFixture f;
  const Json bad = settings_with({{"twitch", {{"enabled", true}, {"channel", "ab"}}},
                                  {"youtube", {{"enabled", true}, {"video", kVideo}, {"apiKey", "   "}}},
                                  {"mcp", {{"enabled", "true"}}}});
  apply_live_settings(f.hub, bad);
  EXPECT_EQ(status_of(f, "twitch").dump(), R"({"state":"error","error":"Enter a valid Twitch channel name."})");
  EXPECT_EQ(status_of(f, "youtube").dump(),
            R"({"state":"error","error":"Enter the stream's link and your YouTube API key."})");
  EXPECT_EQ(status_of(f, "mcp")["state"], "off");  // the text "true" is not true
  EXPECT_TRUE(f.tasks.started.empty());
  EXPECT_EQ(f.emits.count("vask://live-status"), 3u);

  apply_live_settings(f.hub, bad);  // nothing starts, but every idle service is published again
  EXPECT_EQ(f.emits.count("vask://live-status"), 6u);

  Json disabled = bad;
  disabled["live"]["twitch"]["enabled"] = false;
  apply_live_settings(f.hub, disabled);
  EXPECT_EQ(status_of(f, "twitch").dump(), R"({"state":"off","error":null})");
  // Status always goes to every window, never to the avatar alone.
  for (const auto& e : f.emits.entries()) EXPECT_EQ(e.target, "all");
}

// The configs compared are the normalised channel, the video id taken from the link with the
// trimmed key, and the port. Anything else, like zoom, is ignored.
TEST(Supervisor, RestartsExactlyTheServicesWhoseConfigChanged) {
  HubFixture f;
  Json settings = settings_with({{"twitch", {{"enabled", true}, {"channel", "#Streamer"}}},
                                 {"youtube", {{"enabled", true}, {"video", std::string("https://youtu.be/") + kVideo},
                                              {"apiKey", " key1 "}}},
                                 {"mcp", {{"enabled", true}, {"port", 5000}}}});
  settings["zoom"] = 1.0;
  apply_live_settings(f.hub, settings);
  ASSERT_EQ(f.tasks.started.size(), 3u);
  EXPECT_EQ(f.tasks.last("twitch")->config, "streamer");
  EXPECT_EQ(f.tasks.last("youtube")->config, std::string(kVideo) + "\nkey1");
  EXPECT_EQ(f.tasks.last("mcp")->config, "5000");
  EXPECT_EQ(f.tasks.last("mcp")->token, std::string(64, 'a'));
  EXPECT_EQ(status_of(f, "mcp")["port"], 5000);
  // Started tasks write their own status; the supervisor leaves it alone.
  EXPECT_EQ(f.emits.count("vask://live-status"), 0u);

  apply_live_settings(f.hub, settings);  // same settings
  settings["zoom"] = 2.0;
  apply_live_settings(f.hub, settings);  // unrelated change
  EXPECT_EQ(f.tasks.started.size(), 3u);

  // Keeps a copy of the handle so its cancel can be checked after the task is replaced.
  const auto old_mcp = f.tasks.last("mcp")->handle;
  settings["live"]["mcp"]["port"] = 6000;
  apply_live_settings(f.hub, settings);
  ASSERT_EQ(f.tasks.started.size(), 4u);
  EXPECT_TRUE(old_mcp.cancel_requested());
  EXPECT_EQ(f.tasks.last("mcp")->config, "6000");
  EXPECT_EQ(status_of(f, "mcp")["port"], 6000);
  EXPECT_FALSE(f.tasks.last("twitch")->handle.cancel_requested());
  EXPECT_FALSE(f.tasks.last("youtube")->handle.cancel_requested());

  // A new key restarts YouTube only; disabling Twitch stops it and publishes "off".
  settings["live"]["youtube"]["apiKey"] = "key2";
  settings["live"]["twitch"]["enabled"] = false;
  apply_live_settings(f.hub, settings);
  EXPECT_EQ(f.tasks.count("youtube"), 2u);
  EXPECT_EQ(f.tasks.count("twitch"), 1u);
  EXPECT_TRUE(f.tasks.last("twitch")->handle.cancel_requested());
  EXPECT_EQ(status_of(f, "twitch")["state"], "off");
  // MCP still has two starts: neither the key change nor the Twitch switch-off touches it.
  EXPECT_EQ(f.tasks.count("mcp"), 2u);
}

// A task that ended on its own is not restarted by an unrelated apply, and its last status stays
// visible. Switching it off and on again counts as a config change and starts it anew.
TEST(Supervisor, AnEndedTaskStaysEndedUntilItsConfigChanges) {
  HubFixture f;
  Json settings = settings_with({{"youtube", {{"enabled", true}, {"video", kVideo}, {"apiKey", "k"}}}});
  apply_live_settings(f.hub, settings);
  auto& poller = f.tasks.started.at(0);
  EXPECT_TRUE(poller.status.set("error", "The stream has no live chat."));
  poller.handle.mark_finished();

  settings["language"] = "en";
  apply_live_settings(f.hub, settings);
  EXPECT_EQ(f.tasks.count("youtube"), 1u);
  EXPECT_EQ(status_of(f, "youtube").dump(), R"({"state":"error","error":"The stream has no live chat."})");

  settings["live"]["youtube"]["enabled"] = false;
  apply_live_settings(f.hub, settings);
  settings["live"]["youtube"]["enabled"] = true;
  apply_live_settings(f.hub, settings);
  EXPECT_EQ(f.tasks.count("youtube"), 2u);
}

// A reporter belongs to one task start: after a replacement current() is false and its set() is
// refused. The same holds for the newer reporter after a switch-off.
TEST(Supervisor, ACancelledTaskWritesNoFurtherStatus) {
  HubFixture f;
  Json settings = settings_with({{"twitch", {{"enabled", true}, {"channel", "first"}}}});
  apply_live_settings(f.hub, settings);
  const StatusReporter old_task = f.tasks.last("twitch")->status;
  EXPECT_TRUE(old_task.set("connected"));

  settings["live"]["twitch"]["channel"] = "second";
  apply_live_settings(f.hub, settings);
  const StatusReporter new_task = f.tasks.last("twitch")->status;
  EXPECT_TRUE(new_task.set("connecting"));
  EXPECT_FALSE(old_task.current());
  EXPECT_FALSE(old_task.set("error", "Connection closed."));  // a late write of the replaced task
  EXPECT_EQ(status_of(f, "twitch")["state"], "connecting");

  settings["live"]["twitch"]["enabled"] = false;
  apply_live_settings(f.hub, settings);
  EXPECT_FALSE(new_task.set("connected"));
  EXPECT_EQ(status_of(f, "twitch")["state"], "off");
}

// on_cancel makes every task report an error while it is being cancelled. None of those writes may
// be published, whether the task was replaced, switched off or its slot cleared.
TEST(Supervisor, ATaskReportingWhileItIsCancelledIsNotHeard) {
  HubFixture f;
  f.tasks.on_cancel = [](const StatusReporter& status) { status.set("error", "Connection closed."); };
  Json settings = settings_with({{"twitch", {{"enabled", true}, {"channel", "first"}}},
                                 {"youtube", {{"enabled", true}, {"video", kVideo}, {"apiKey", "KEY"}}},
                                 {"mcp", {{"enabled", true}}}});
  apply_live_settings(f.hub, settings);
  ASSERT_EQ(f.tasks.started.size(), 3u);
  f.emits.clear();

  settings["live"]["twitch"]["channel"] = "second";  // replaced
  settings["live"]["youtube"]["enabled"] = false;     // switched off
  apply_live_settings(f.hub, settings);
  clear_service_slot(*f.hub, Service::Mcp);  // a new token
  for (const auto& emitted : f.emits.entries()) {
    EXPECT_EQ(emitted.payload.find("Connection closed."), std::string::npos) << emitted.payload;
  }
}

// A second thread writes "connected" in a loop while the service is switched off; the switch-off
// must still win.
TEST(Supervisor, LateWritesFromAnotherThreadCannotOverwriteOff) {
  HubFixture f;
  Json settings = settings_with({{"mcp", {{"enabled", true}}}});
  apply_live_settings(f.hub, settings);
  const StatusReporter server = f.tasks.last("mcp")->status;
  std::atomic<bool> stop{false};
  std::atomic<int> writes{0};
  std::thread old_task([&] {
    while (!stop) {  // a resumed task still reporting after its cancel
      server.set("connected");
      ++writes;
    }
  });
  while (status_of(f, "mcp")["state"] != "connected") std::this_thread::yield();
  settings["live"]["mcp"]["enabled"] = false;
  apply_live_settings(f.hub, settings);
  const int before_off = writes;
  // Requires at least 100 refused writes after the switch-off, so the final check is not met
  // merely because the thread stopped early.
  EXPECT_TRUE(vellora::testing::wait_until([&] { return writes > before_off + 100; })) << "writes after the switch-off";
  stop = true;
  old_task.join();
  EXPECT_EQ(status_of(f, "mcp")["state"], "off");
}

// Clearing the slot cancels the task and forgets its config. The next apply with unchanged
// settings then starts a fresh task with the replaced token on the default port.
TEST(Supervisor, AClearedSlotRestartsWithTheNewToken) {
  HubFixture f;
  const Json settings = settings_with({{"mcp", {{"enabled", true}}}});
  apply_live_settings(f.hub, settings);
  const auto first = f.tasks.last("mcp")->handle;
  replace_mcp_token(*f.hub, std::string(64, 'b'));
  clear_service_slot(*f.hub, Service::Mcp);
  EXPECT_TRUE(first.cancel_requested());
  apply_live_settings(f.hub, settings);
  ASSERT_EQ(f.tasks.count("mcp"), 2u);
  EXPECT_EQ(f.tasks.last("mcp")->token, std::string(64, 'b'));
  EXPECT_EQ(f.tasks.last("mcp")->config, "47821");
}

// Only the first 200 of 250 rules are read. Within those, the empty id and the 65-character id are
// rejected, leaving 198. The 64-character id lands at index 3 once rules 3 and 4 are gone.
TEST(Supervisor, ReadsAtMost200RulesAndKeepsCooldownsOfKeptIds) {
  HubFixture f;
  Json rules = Json::array();
  for (int i = 0; i < 250; ++i)
    rules.push_back(Json{{"id", "r" + std::to_string(i)}, {"trigger", {{"kind", "follow"}}}, {"cooldown", 60}});
  rules[3]["id"] = "";
  rules[4]["id"] = std::string(65, 'x');
  rules[5]["id"] = std::string(64, 'x');
  apply_live_settings(f.hub, settings_with(Json::object(), rules));
  const auto ids = f.hub->rules.with([](const RuleBook& b) {
    std::vector<std::string> out;
    for (const auto& r : b.rules) out.push_back(r.id);
    return out;
  });
  ASSERT_EQ(ids.size(), 198u);
  EXPECT_EQ(ids.back(), "r199");
  EXPECT_EQ(ids[3], std::string(64, 'x'));

  // Fire everything once, then edit: r0 keeps its id, r1 goes away.
  f.hub->rules.with([&](RuleBook& b) { collect_commands(b, LiveEvent::Follow{"Ann"}, f.clock.now()); });
  const Json edited = Json::array({Json{{"id", "r0"}, {"name", "renamed"}, {"trigger", {{"kind", "follow"}}}, {"cooldown", 60}},
                                   Json{{"id", "r2"}, {"trigger", {{"kind", "follow"}}}}});
  // Only r0 and r2 remain, so their entries stay and r1's is dropped; the rename leaves r0's
  // cooldown intact.
  apply_live_settings(f.hub, settings_with(Json::object(), edited));
  f.hub->rules.with([](const RuleBook& b) {
    EXPECT_EQ(b.cooldowns.size(), 2u);
    EXPECT_TRUE(b.cooldowns.contains("r0"));
    EXPECT_FALSE(b.cooldowns.contains("r1"));
  });
  f.clock.advance(1);
  const auto fired = f.hub->rules.with([&](RuleBook& b) {
    // Actions are set directly in the book so that firing yields commands whose ids can be
    // checked.
    b.rules[0].actions = {make_rule_action(Json{{"type", "motion"}, {"id", "wave"}})};
    b.rules[1].actions = {make_rule_action(Json{{"type", "motion"}, {"id", "nod"}})};
    return collect_commands(b, LiveEvent::Follow{"Ann"}, f.clock.now());
  });
  // One second in, r0 is still resting out its 60 s, while r2 has no cooldown and fires "nod".
  ASSERT_EQ(fired.size(), 1u);  // r0 still resting; r2 has no cooldown
  EXPECT_EQ(fired[0].json()["id"], "nod");

  // A rules value that is not an array clears both the rules and their cooldowns.
  apply_live_settings(f.hub, Json{{"rules", "not an array"}});
  EXPECT_TRUE(f.hub->rules.with([](const RuleBook& b) { return b.rules.empty() && b.cooldowns.empty(); }));
}

// The spawn helper that the service tasks use: a cancel stops the body at its next suspension.
TEST(ServiceTask, CancelStopsTheCoroutineAtItsNextSuspension) {
  namespace asio = boost::asio;
  asio::io_context io;
  std::atomic<int> ticks{0};
  auto body = [&]() -> asio::awaitable<void> {
    asio::steady_timer timer(co_await asio::this_coro::executor);
    for (;;) {
      timer.expires_after(std::chrono::milliseconds(1));
      co_await timer.async_wait(asio::use_awaitable);
      ++ticks;
    }
  };
  ServiceTaskHandle handle = spawn_service_task(io.get_executor(), body());
  std::thread runner([&] { io.run(); });
  while (ticks < 3) std::this_thread::yield();
  EXPECT_FALSE(handle.finished());
  handle.cancel();
  runner.join();  // run() returns only once the body has ended
  // The handle reports both that it finished and that a cancel was asked for.
  EXPECT_TRUE(handle.finished());
  EXPECT_TRUE(handle.cancel_requested());
}

}  // namespace
}  // namespace vellora::live
