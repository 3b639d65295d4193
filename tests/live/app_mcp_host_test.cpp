/*
 * Tests turning loose JSON into live events and driving AppMcpHost through the hub's hooks. The
 * host reads the state the application reports, emits character commands, selects characters
 * through settings patches and raises events onto the live-event channel. HubFixture supplies
 * those hooks and records what reaches them: emits, patches, and a receiver on the channel. The
 * last test wires real shell hooks over a fake shell instead. Each test builds its own hub, so no
 * state carries from one test to the next.
 */
#include <gtest/gtest.h>

#include "live/app_mcp_host.hpp"
#include "live/shell_hooks.hpp"
#include "shell/fake/fake_shell.hpp"
#include "live_test_support.hpp"

namespace vellora::live {
namespace {

using Json = nlohmann::ordered_json;
using testing::HubFixture;

// Wraps the amount in a gift event and reads its count. A refused event returns 0, which no case
// expects, so a refusal fails the comparison instead of crashing on a null optional.
std::uint32_t amount_of(const Json& amount) {
  Json fields = {{"kind", "gift"}, {"amount", amount}};
  auto event = live_event_from_json(fields);
  EXPECT_TRUE(event && event->is<LiveEvent::Gift>());
  return event ? event->as<LiveEvent::Gift>()->count : 0;
}

// As the cases show, fractions truncate (2.9 → 2) and strings are trimmed and parsed. Values below
// 1 or unreadable become 1. Anything past the uint32 range clamps to 4294967295, as "1e12" and
// "inf" do. "5." reads as 5, while ".5" and "0x10" read as 1.
TEST(RaiseEventFromJson, AmountsReadLeniently) {
  const struct {
    Json amount;
    std::uint32_t expected;
  } cases[] = {
      {2.9, 2},           {"2.9", 2},         {" 7 ", 7},      {0, 1},           {-5, 1},
      {"abc", 1},         {true, 1},          {nullptr, 1},    {Json::array(), 1}, {1e12, 4294967295u},
      {"1e12", 4294967295u}, {"inf", 4294967295u}, {"NaN", 1}, {"-3", 1},        {"0x10", 1},
      {"", 1},            {"5.", 5},          {".5", 1},       {"+8", 8},        {4294967295u, 4294967295u},
      {"1e", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(amount_of(c.amount), c.expected) << c.amount.dump();
  EXPECT_EQ(live_event_from_json(Json{{"kind", "raid"}})->as<LiveEvent::Raid>()->viewers, 1u);  // missing
}

// A user made only of whitespace becomes "Viewer". A user is cut to 40 characters. Cheer and
// subscribe take their bits and months from "amount". A custom event without text gets an empty
// one.
TEST(RaiseEventFromJson, KindsUsersAndRefusals) {
  auto chat = live_event_from_json(Json{{"kind", "chat"}, {"user", "  \t "}, {"text", "hi"}});
  ASSERT_TRUE(chat && chat->is<LiveEvent::Chat>());
  EXPECT_EQ(chat->as<LiveEvent::Chat>()->user, "Viewer");
  EXPECT_FALSE(chat->as<LiveEvent::Chat>()->broadcaster || chat->as<LiveEvent::Chat>()->moderator ||
               chat->as<LiveEvent::Chat>()->subscriber);

  auto follow = live_event_from_json(Json{{"kind", "follow"}, {"user", std::string(60, 'u')}});
  EXPECT_EQ(follow->as<LiveEvent::Follow>()->user, std::string(40, 'u'));
  auto cheer = live_event_from_json(Json{{"kind", "cheer"}, {"user", "Ann"}, {"amount", 100}, {"text", 5}});
  EXPECT_EQ(cheer->as<LiveEvent::Cheer>()->bits, 100u);
  EXPECT_EQ(cheer->as<LiveEvent::Cheer>()->text, "");  // a non-string text is empty
  EXPECT_EQ(live_event_from_json(Json{{"kind", "subscribe"}, {"amount", 3}})->as<LiveEvent::Subscribe>()->months, 3u);

  auto custom = live_event_from_json(Json{{"kind", "custom"}, {"name", "Boom"}});
  ASSERT_TRUE(custom && custom->is<LiveEvent::Custom>());
  EXPECT_EQ(custom->as<LiveEvent::Custom>()->text, "");

  // Each input here is refused: a kind in the wrong case, a blank or non-string custom name, an
  // unknown kind, a missing or non-string kind, and a non-object.
  for (const Json& refused : {Json{{"kind", "Chat"}}, Json{{"kind", "custom"}, {"name", "   "}},
                              Json{{"kind", "custom"}, {"name", 5}}, Json{{"kind", "superchat"}},
                              Json{{"kind", "gesture"}, {"name", "x"}}, Json{{"user", "x"}}, Json{{"kind", 1}},
                              Json::array()})
    EXPECT_FALSE(live_event_from_json(refused).has_value()) << refused.dump();
}

TEST(AppMcpHost, ReachesTheApplicationThroughTheHooks) {
  HubFixture f;
  AppMcpHost host(f.hub->app, f.hub);

  // Before anything is reported, the state hook yields null and the character list is empty rather
  // than an error.
  EXPECT_TRUE(host.read_reported_state().is_null());
  EXPECT_TRUE(host.list_installed_characters().empty());
  f.reported_state = Json{{"characters", Json::array({Json{{"id", "vask.miso"}, {"name", "Miso"}},
                                                      Json{{"id", "x"}, {"name", 3}}, Json{{"id", "y"}}, Json("z"),
                                                      Json{{"id", "my.cat"}, {"name", "Cat"}}})}};
  // Only object entries with a string id and a string name are kept. "x" (numeric name), "y" (no
  // name) and "z" (not an object) are dropped, leaving 2 of the 5 entries.
  const auto list = host.list_installed_characters();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].id, "vask.miso");
  EXPECT_EQ(list[1].name, "Cat");
  f.reported_state = Json{{"characters", "nope"}};
  EXPECT_TRUE(host.list_installed_characters().empty());

  host.emit_character_command(Json{{"type", "expression"}, {"id", "smile"}});
  auto emitted = f.emits.entries();
  ASSERT_EQ(emitted.size(), 1u);
  EXPECT_EQ(emitted[0].target, "avatar");
  EXPECT_EQ(emitted[0].event, "vask://command");
  EXPECT_EQ(emitted[0].payload, R"({"type":"expression","id":"smile"})");

  // The fixture refuses "broken" with this error, yet both calls appear in the patches. So the
  // patch is handed on before the refusal comes back.
  EXPECT_TRUE(host.select_character("vask.bolt").has_value());
  auto refused = host.select_character("broken");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "settings are too large");
  ASSERT_EQ(f.patches.size(), 2u);
  EXPECT_EQ(f.patches[0].dump(), R"({"character":"vask.bolt"})");

  // The name is trimmed to "Boom" and the 250-character text is cut to 200. The refused gesture
  // queues nothing, so exactly two events arrive, in call order.
  host.raise_custom_event("  Boom\t", std::string(250, 'x'));
  EXPECT_TRUE(host.raise_event_from_json(Json{{"kind", "follow"}, {"user", "Ann"}}));
  EXPECT_FALSE(host.raise_event_from_json(Json{{"kind", "gesture"}}));
  auto first = f.receiver->try_receive();
  ASSERT_TRUE(first && first->is<LiveEvent::Custom>());
  EXPECT_EQ(first->as<LiveEvent::Custom>()->name, "Boom");
  EXPECT_EQ(first->as<LiveEvent::Custom>()->text.size(), 200u);
  auto second = f.receiver->try_receive();
  ASSERT_TRUE(second && second->is<LiveEvent::Follow>());
  EXPECT_FALSE(f.receiver->try_receive().has_value());
}

TEST(AppMcpHost, SendingAfterTheTaskEndedStillSucceeds) {
  HubFixture f;
  AppMcpHost host(f.hub->app, f.hub);
  // With the receiver gone, the channel's own send fails. Even so, raise_event_from_json still
  // reports success.
  f.receiver.reset();  // the live-events task is gone
  EXPECT_TRUE(host.raise_event_from_json(Json{{"kind", "follow"}}));
  EXPECT_FALSE(f.hub->events_tx.send(LiveEvent::Follow{"x"}));
}

// Through the real shell interface: commands reach the avatar window only, the status every window.
TEST(ShellHooks, CommandsGoToTheAvatarWindowAndStatusToAll) {
  shell::FakeShell shell;
  auto [tx, rx] = make_live_event_channel();
  // The state hook returns null and the third hook is null. That null hook is why select_character
  // fails at the end of this test.
  auto hub = std::make_shared<LiveHub>(make_live_host_hooks(shell, [] { return Json(nullptr); }, nullptr), "/tmp/t",
                                       std::move(tx), std::string(64, 'a'));
  AppMcpHost(hub->app, hub).emit_character_command(Json{{"type", "motion"}, {"id", "wave"}});
  set_service_status(*hub, "twitch", "connecting");
  const auto emitted = shell.emitted();
  ASSERT_EQ(emitted.size(), 2u);
  EXPECT_EQ(emitted[0].target, std::optional<std::string>("avatar"));
  EXPECT_EQ(emitted[0].event, "vask://command");
  // The status carries no target, which means it goes to every window rather than to one.
  EXPECT_FALSE(emitted[1].target.has_value());
  EXPECT_EQ(emitted[1].event, "vask://live-status");
  EXPECT_FALSE(AppMcpHost(hub->app, hub).select_character("x").has_value());  // no settings wired
}

}  // namespace
}  // namespace vellora::live
