/*
 * Drives the core's command table end to end through dispatch_command over the fake shell. It
 * checks the lane each command runs on, exact name matching, argument errors that name the key and
 * the command, and the state report's size and depth limits. It also covers how live events are
 * built, the service pages, the virtual-cable page, and keeping the network lane apart from local
 * commands. Most tests build a core with the fixture's start() and talk to it through invoke or
 * send, which turn an unhandled name into the unknown-command error. The last tests use
 * make_app_hooks and setup directly, to check that the hooks wait for set-up and that a core
 * released mid-command still answers.
 */
#include "core/app_hooks.hpp"
#include "core/commands.hpp"
#include "core/virtual_cable_page.hpp"

#include <gtest/gtest.h>

#include "core_fixture.hpp"

namespace vellora::core::testing {
namespace {

using Kind = shell::IpcReply::Kind;

class Commands : public CoreFixture {};

// The whole list is compared in order, so adding, removing, reordering or moving a command to
// another lane fails here until the expected list changes with it.
TEST_F(Commands, TableHoldsEveryCommandWithWhereItRuns) {
  constexpr Runs M = Runs::Main, W = Runs::Worker, N = Runs::Network;
  const std::vector<std::pair<std::string, Runs>> expected = {
      {"get_config", M},          {"set_config", W},           {"get_state", M},
      {"report_state", M},        {"get_account", M},          {"trigger_event", M},
      {"get_live_status", M},     {"debug_log", M},            {"update_open_page", M},
      {"open_reset_page", M},     {"get_mcp_info", M},         {"quit_app", W},
      {"set_ui_language", M},     {"list_characters", M},      {"read_character", W},
      {"import_character", W},    {"remove_character", M},     {"draw_pictures", W},
      {"open_virtual_cable_page", W},
      {"regenerate_mcp_token", W}, {"account_register", N},    {"account_login", N},
      {"account_logout", N},      {"store_list", N},           {"store_preview", N},
      {"store_gallery", N},       {"update_check", N},         {"update_install", N},
      {"open_settings", W},
  };
  std::vector<std::pair<std::string, Runs>> actual;
  // Projecting each entry to a (name, runs) pair lets one EXPECT_EQ compare the table's order and
  // lanes together.
  for (const auto& command : command_names()) actual.emplace_back(command.name, command.runs);
  EXPECT_EQ(actual, expected);

  // Every name is answered, exactly once, with a reply (the neighbours' stubs answer too).
  auto core = start();
  for (const auto& [name, runs] : expected) {
    // quit_app is left out of this loop; its reply and the exit code it sets are checked in
    // ServicePagesAndQuit.
    if (name == "quit_app") continue;
    // Counted atomically because the reply may come from a worker or network thread rather than
    // the test's thread.
    std::atomic<int> replies{0};
    std::promise<void> answered;
    // One body carries every key any command reads, so each command's argument parsing succeeds
    // and the reply comes from its handler rather than from an argument error.
    shell::IpcRequest request{"settings", "vellora://localhost", name, {}, R"({"id": "x", "email": "a", "password": "b", "index": 0, "lang": "en", "line": "", "state": null, "patch": {}, "event": {"kind": "follow"}})"};
    ASSERT_TRUE(dispatch_command(core, request, [&](shell::IpcReply) {
      // Only the first reply sets the promise, since a second set_value would throw; the count
      // checked after the wait catches an extra reply that arrived before it.
      if (++replies == 1) answered.set_value();
    })) << name;
    answered.get_future().wait();
    EXPECT_EQ(replies.load(), 1) << name;
  }
}

// Names are compared byte for byte: a case change, a trailing space, a suffix, the empty name and
// a plugin-style name are all refused, dispatch_command returns false and the reply callback is
// never called.
TEST_F(Commands, NamesMatchExactly) {
  auto core = start();
  for (const std::string name : {"Get_config", "get_config ", "get_configs", "", "GET_CONFIG", "plugin:event|listen"}) {
    bool answered = false;
    shell::IpcRequest request{"settings", "vellora://localhost", name, {}, "{}"};
    EXPECT_FALSE(dispatch_command(core, request, [&](shell::IpcReply) { answered = true; })) << name;
    EXPECT_FALSE(answered);
  }
  // The text invoke and send use when dispatch_command refuses a name.
  EXPECT_EQ(unknown_command_error("Get_config"), "unknown command Get_config");
}

// Every refused argument answers Error with "invalid args `key` for command `name`: " followed by
// the reason.
TEST_F(Commands, ArgumentErrorsNameTheKeyAndTheCommand) {
  auto core = start();
  // Deep enough to exhaust the stack of whatever copies or writes it.
  const std::string deep = std::string(200000, '[') + std::string(200000, ']');
  const std::string too_deep = ": JSON nested more than 64 levels deep";
  const std::string state_too_deep = "invalid args `state` for command `report_state`" + too_deep;
  const std::string patch_too_deep = "invalid args `patch` for command `set_config`" + too_deep;
  // 63 arrays inside the arguments object make 64 levels, which is accepted; the case that wraps
  // them in one more array reaches 65 and is refused.
  const std::string at_limit = std::string(63, '[') + std::string(63, ']');  // 64 levels with the arguments
  // Each case holds the command, the body and the exact error. "not json" is answered as a missing
  // key. The index cases are -1 and 4294967296, each one step outside u32 range, and 1.5, which
  // fails on type rather than on range.
  const std::tuple<const char*, std::string, std::string> cases[] = {
      {"trigger_event", "{}", "invalid args `event` for command `trigger_event`: command trigger_event missing required key event"},
      {"debug_log", R"({"line": 5})", "invalid args `line` for command `debug_log`: invalid type: integer `5`, expected a string"},
      {"set_config", "not json", "invalid args `patch` for command `set_config`: command set_config missing required key patch"},
      {"set_ui_language", R"({"lang": null})", "invalid args `lang` for command `set_ui_language`: invalid type: null, expected a string"},
      {"store_gallery", R"({"id": "p", "index": -1})", "invalid args `index` for command `store_gallery`: invalid value: integer `-1`, expected u32"},
      {"store_gallery", R"({"id": "p", "index": 1.5})", "invalid args `index` for command `store_gallery`: invalid type: floating point `1.5`, expected u32"},
      {"store_gallery", R"({"id": "p", "index": 4294967296})", "invalid args `index` for command `store_gallery`: invalid value: integer `4294967296`, expected u32"},
      {"store_gallery", R"({"index": 1})", "invalid args `id` for command `store_gallery`: command store_gallery missing required key id"},
      {"read_character", R"({"id": ["x"]})", "invalid args `id` for command `read_character`: invalid type: sequence, expected a string"},
      {"report_state", R"({"state": )" + deep + "}", state_too_deep},
      {"report_state", R"({"state": [)" + at_limit + "]}", state_too_deep},
      {"set_config", R"({"patch": {"deep": )" + deep + "}}", patch_too_deep},
      {"set_config", R"({"patch": )" + deep + "}", patch_too_deep},
  };
  for (const auto& [command, body, error] : cases) {
    // Sent from the avatar window, the same as the successful report_state below.
    auto reply = invoke(core, command, body, "avatar");
    EXPECT_EQ(reply.kind, Kind::Error) << command;
    EXPECT_EQ(reply.data, error);
  }
  // A command that succeeds with nothing to return answers the JSON text "null".
  EXPECT_EQ(invoke(core, "debug_log", R"({"line": "hello"})").data, "null");
  EXPECT_EQ(invoke(core, "report_state", R"({"state": )" + at_limit + "}", "avatar").data, "null");
  // get_state answers the compact text of the last accepted report, here the 63 nested empty
  // arrays.
  EXPECT_EQ(invoke(core, "get_state").data, at_limit);
  // The config is still "{}", so the refused patches were not partly applied.
  EXPECT_EQ(invoke(core, "get_config").data, "{}");  // the refused patches left nothing behind
}

// The limit applies to the report's compact text: 262144 bytes are accepted and 262145 are
// refused.
TEST_F(Commands, StateReportLimitIsExact) {
  auto core = start();
  EXPECT_EQ(invoke(core, "get_state").data, "null");
  // {"state":"<n>"} carries the report "<n x's>" whose compact text is n + 2 bytes.
  auto report = [&](std::size_t text_bytes) {
    // For example, text_bytes 262144 gives 262142 x's, and the two quotes bring the compact string
    // to 262144 bytes.
    return invoke(core, "report_state", R"({"state": ")" + std::string(text_bytes - 2, 'x') + R"("})", "avatar");
  };
  auto accepted = report(262144);
  EXPECT_EQ(accepted.data, "null");
  // Cleared so the check below proves the refused report broadcasts nothing.
  shell.clear_emitted();
  auto refused = report(262145);
  EXPECT_EQ(refused.kind, Kind::Error);
  EXPECT_EQ(refused.data, "state report is too large");
  EXPECT_TRUE(shell.emitted().empty());
  // The refused report leaves the previously accepted one in place.
  EXPECT_EQ(invoke(core, "get_state").data.size(), 262144u);

  EXPECT_EQ(invoke(core, "report_state", R"({"state": null})", "avatar").data, "null");
  EXPECT_EQ(invoke(core, "get_state").data, "null");
  auto events = shell.emitted("vask://state");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_FALSE(events[0].target.has_value());  // every window
  EXPECT_EQ(events[0].payload_json, "null");

  invoke(core, "report_state", R"({"state": {"character": "vask.miso", "params": {"b": 1.0, "a": 2}}})", "avatar");
  // Keys keep their insertion order ("b" before "a"), and 1.0 stays a float in the compact text.
  EXPECT_EQ(invoke(core, "get_state").data, R"({"character":"vask.miso","params":{"b":1.0,"a":2}})");
}

// Flattens a LiveEvent into one line. The chat flags are printed as 0/1 digits in broadcaster,
// moderator, subscriber order, and "?" is returned for any alternative not listed.
std::string describe(const live::LiveEvent& event) {
  using E = live::LiveEvent;
  if (auto* e = event.as<E::Chat>()) return "chat " + e->user + "|" + e->text + "|" + std::to_string(e->broadcaster) + std::to_string(e->moderator) + std::to_string(e->subscriber);
  if (auto* e = event.as<E::Follow>()) return "follow " + e->user;
  if (auto* e = event.as<E::Subscribe>()) return "subscribe " + e->user + "|" + std::to_string(e->months);
  if (auto* e = event.as<E::Gift>()) return "gift " + e->user + "|" + std::to_string(e->count);
  if (auto* e = event.as<E::Cheer>()) return "cheer " + e->user + "|" + std::to_string(e->bits) + "|" + e->text;
  if (auto* e = event.as<E::Raid>()) return "raid " + e->user + "|" + std::to_string(e->viewers);
  if (auto* e = event.as<E::SuperChat>()) return "superchat " + e->user + "|" + e->amount + "|" + e->text;
  if (auto* e = event.as<E::Gesture>()) return "gesture " + e->name;
  if (auto* e = event.as<E::Custom>()) return "custom " + e->name + "|" + e->text;
  return "?";
}

TEST_F(Commands, TriggerEventBuildsTheLiveEvent) {
  auto core = start();
  // trigger_event builds leniently. A missing, empty or non-string user becomes "Viewer", and chat
  // flags come out 111 even with "moderator": false. An amount that is zero, negative, fractional,
  // a float 3.0 or a string counts as 1; only an integer like 12 is kept. 5000000000 is clamped to
  // 4294967295, and a non-string superchat text becomes empty.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"kind": "chat"})", "chat Viewer||111"},
      {R"({"kind": "chat", "user": "An", "text": "hi", "moderator": false})", "chat An|hi|111"},
      {R"({"kind": "follow", "user": ""})", "follow Viewer"},
      {R"({"kind": "follow", "user": 7})", "follow Viewer"},
      {R"({"kind": "subscribe", "user": "B", "amount": 0})", "subscribe B|1"},
      {R"({"kind": "gift", "amount": -3})", "gift Viewer|1"},
      {R"({"kind": "gift", "amount": 2.5})", "gift Viewer|1"},
      {R"({"kind": "gift", "amount": 3.0})", "gift Viewer|1"},
      {R"({"kind": "gift", "amount": "12"})", "gift Viewer|1"},
      {R"({"kind": "gift", "amount": 12})", "gift Viewer|12"},
      {R"({"kind": "cheer", "amount": 5000000000, "text": "wow"})", "cheer Viewer|4294967295|wow"},
      {R"({"kind": "raid", "user": "C", "amount": 40})", "raid C|40"},
      {R"({"kind": "superchat", "amountText": "$5.00", "text": 3})", "superchat Viewer|$5.00|"},
      {R"({"kind": "gesture", "name": "Wave", "user": "x"})", "gesture Wave"},
      {R"({"kind": "custom", "name": "n", "text": ""})", "custom n|"},
  };
  for (const auto& [event, expected] : cases) {
    // Cleared per case so exactly one recorded event belongs to this body.
    neighbours->live_events.clear();
    auto reply = invoke(core, "trigger_event", std::string(R"({"event": )") + event + "}");
    EXPECT_EQ(reply.data, "null") << event;
    ASSERT_EQ(neighbours->live_events.size(), 1u) << event;
    EXPECT_EQ(describe(neighbours->live_events[0]), expected) << event;
  }
  neighbours->live_events.clear();
  // The event must be an object whose "kind" is an exact, known string. "Chat", a missing kind, a
  // bare string, "sub", a number and null are all answered "unknown event".
  for (const char* event : {R"({"kind": "Chat"})", "{}", R"("chat")", R"({"kind": "sub"})", R"({"kind": 1})", "null"}) {
    auto reply = invoke(core, "trigger_event", std::string(R"({"event": )") + event + "}");
    EXPECT_EQ(reply.kind, Kind::Error) << event;
    EXPECT_EQ(reply.data, "unknown event") << event;
  }
  // Refused events reach no neighbour.
  EXPECT_TRUE(neighbours->live_events.empty());
}

TEST_F(Commands, ServicePagesAndQuit) {
  struct Base : RecordingNeighbours {
    // The trailing double slash checks that the base is trimmed before a page path is appended.
    std::string service_base_url() override { return "https://example.test//"; }
  };
  neighbours = std::make_shared<Base>();
  auto core = start();
  EXPECT_EQ(invoke(core, "update_open_page").data, "null");
  EXPECT_EQ(invoke(core, "open_reset_page").data, "null");
  // Both pages open in this order, each with a single slash before the path.
  EXPECT_EQ(shell.opened_uris(),
            (std::vector<std::string>{"https://example.test/download", "https://example.test/account#quen-mat-khau"}));
  // The next open_uri fails, and the reply carries the browser message as its data.
  shell.inject_failure("open_uri");
  EXPECT_EQ(invoke(core, "update_open_page").data, "Could not open your web browser.");

  // quit_app answers null and leaves the shell with exit code 0.
  EXPECT_EQ(invoke(core, "quit_app").data, "null");
  EXPECT_EQ(shell.exit_code(), 0);
}

TEST_F(Commands, VirtualCablePageIsWrittenToTheDataFolderAndOpened) {
  auto core = start();
  EXPECT_EQ(invoke(core, "open_virtual_cable_page").data, "null");
  const fs::path page = folder() / "virtual-cable.html";
  ASSERT_EQ(shell.opened_uris().size(), 1u);
  EXPECT_EQ(shell.opened_uris()[0], file_uri(page));
  EXPECT_EQ(shell.opened_uris()[0].rfind("file:///", 0), 0u);
  // The recipe names the sink so that the virtual-cable rule ("virtual " + "cable") finds it.
  const std::string html = read_file(page);
  EXPECT_NE(html.find(R"(node.description = "Virtual Cable")"), std::string::npos);
  // The second recipe writes the space backslash-escaped; both forms must carry the same name.
  EXPECT_NE(html.find(R"(device.description="Virtual\ Cable")"), std::string::npos);
  // The written page holds no script element.
  EXPECT_EQ(html.find("<script"), std::string::npos);
  // The page is readable and writable by its owner only.
  EXPECT_EQ(fs::status(page).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

  // Here the page is written but the browser cannot open it, and that is answered as an Error.
  shell.inject_failure("open_uri");
  auto reply = invoke(core, "open_virtual_cable_page");
  EXPECT_EQ(reply.kind, Kind::Error);
  EXPECT_EQ(reply.data, "Could not open your web browser.");
}

// A page that cannot be written is a page that cannot be opened, whatever the system's reason (the
// page's path taken by a folder holds for root too).
TEST_F(Commands, VirtualCablePageThatCannotBeWrittenAnswersLikeABrowserThatCannotOpen) {
  auto core = start();
  const fs::path page = folder() / "virtual-cable.html";
  // A directory at the page's path makes the write fail whoever runs the test.
  fs::create_directories(page);
  auto reply = invoke(core, "open_virtual_cable_page");
  EXPECT_EQ(reply.kind, Kind::Error);
  EXPECT_EQ(reply.data, "Could not open your web browser.");
  // Nothing is opened when the write fails, and the directory is left in place.
  EXPECT_TRUE(shell.opened_uris().empty());
  EXPECT_TRUE(fs::is_directory(page));
}

// Letters, digits, dots and slashes stay as they are. A space becomes %20, "#" %23, "?" %3F and
// "%" %25, and non-ASCII letters become their UTF-8 bytes in %XX form.
TEST(VirtualCablePage, FileUrisEncodeEverythingButPlainPathCharacters) {
  EXPECT_EQ(file_uri("/home/an/.local/share/app.vellora.desktop/virtual-cable.html"),
            "file:///home/an/.local/share/app.vellora.desktop/virtual-cable.html");
  EXPECT_EQ(file_uri("/home/Nguyễn Ân/#a?b%"), "file:///home/Nguy%E1%BB%85n%20%C3%82n/%23a%3Fb%25");
}

// The default neighbours' answers: "not-ours" for a character, an Error saying "not available yet"
// for the store, and a real settings window on the fake shell.
TEST_F(Commands, NeighbourStubsAnswerHonestly) {
  auto core = start();
  EXPECT_EQ(invoke(core, "read_character", R"({"id": "vask.miso"})").data, "not-ours");
  auto reply = invoke(core, "store_list");
  EXPECT_EQ(reply.kind, Kind::Error);
  EXPECT_NE(reply.data.find("not available yet"), std::string::npos);
  EXPECT_EQ(invoke(core, "open_settings").data, "null");
  EXPECT_TRUE(shell.has_window("settings"));
}

// Pictures from a server that does not answer fill the network lane; the commands that change
// settings, read characters, open windows and quit still answer, and a request beyond the lane's room
// is refused at once instead of waiting.
TEST_F(Commands, NetworkWorkNeverHoldsUpLocalCommands) {
  // store_preview blocks on the shared future until the test releases the server, so every preview
  // holds its place on the network lane.
  struct StalledServer : RecordingNeighbours {
    IpcReply store_preview(Core&, std::string) override {
      answers.wait();
      return IpcReply::bytes("picture");
    }
    std::shared_future<void> answers;
  };
  std::promise<void> server;
  auto stalled = std::make_shared<StalledServer>();
  stalled->answers = server.get_future().share();
  neighbours = stalled;
  // A runtime whose network lane has the room these 20 previews fill, so that one more network
  // request is refused.
  runtime = std::make_shared<AsyncRuntime>(2, 4, LaneSize{4, 16});
  auto core = start();

  std::vector<std::future<shell::IpcReply>> pictures;
  for (int i = 0; i < 20; ++i) pictures.push_back(send(core, "store_preview", R"({"id": "slow"})"));
  const auto answered = [](std::future<shell::IpcReply> reply) {
    // A failure limit only: these answer at once unless they wait for the pictures.
    if (reply.wait_for(std::chrono::seconds(30)) != std::future_status::ready) return std::string("no answer");
    return reply.get().data;
  };
  // The gallery request gets kNetworkBusy at once instead of queueing behind the stalled previews.
  EXPECT_EQ(answered(send(core, "store_gallery", R"({"id": "slow", "index": 0})")), kNetworkBusy);
  // set_config runs on the worker lane and answers with the saved config.
  EXPECT_EQ(answered(send(core, "set_config", R"({"patch": {"n": 1}})")), R"({"n":1})");
  EXPECT_EQ(answered(send(core, "read_character", R"({"id": "vask.miso"})")), "not-ours");
  EXPECT_EQ(answered(send(core, "open_settings")), "null");
  // quit_app answers while the network lane is full, and the exit code is still 0.
  EXPECT_EQ(answered(send(core, "quit_app")), "null");
  EXPECT_EQ(shell.exit_code(), 0);

  // Releasing the server lets all 20 previews finish with their picture.
  server.set_value();
  for (auto& picture : pictures) EXPECT_EQ(answered(std::move(picture)), "picture");
  // Once the lane has drained, a new preview is taken again.
  EXPECT_EQ(answered(send(core, "store_preview", R"({"id": "slow"})")), "picture");  // room again
}

}  // namespace
}  // namespace vellora::core::testing

namespace vellora::core::testing {
namespace {

// Before setup, a dispatch is answered with an Error instead of being dropped. After setup, the
// hooks answer through the callback, even for an unknown name.
TEST_F(Commands, AppHooksShareOneCoreAndAnswerEveryRequest) {
  auto hooks = make_app_hooks({folder(), neighbours, nullptr, false});
  auto send = [&](const std::string& command) {
    std::promise<shell::IpcReply> reply;
    // The promise is captured by reference, which works because get() blocks until the callback
    // has run.
    hooks.dispatch(shell, {"settings", "vellora://localhost", command, {}, "{}"},
                   [&](shell::IpcReply answer) { reply.set_value(std::move(answer)); });
    return reply.get_future().get();
  };
  // get_config fails here only because setup has not run yet.
  EXPECT_EQ(send("get_config").kind, Kind::Error);  // before the set-up
  ASSERT_TRUE(hooks.setup(shell));
  EXPECT_EQ(send("get_config").data, "{}");
  auto unknown = send("get_configs");
  EXPECT_EQ(unknown.kind, Kind::Error);
  // The hooks answer an unknown name with the same text unknown_command_error builds.
  EXPECT_EQ(unknown.data, "unknown command get_configs");
}

}  // namespace
}  // namespace vellora::core::testing

namespace vellora::core::testing {
namespace {

// An asynchronous command may hold the last reference to the core when it ends.
TEST_F(Commands, CoreReleasedWhileAnAsynchronousCommandRuns) {
  // Repeated 20 times so the release can fall at different points of the set_config work.
  for (int i = 0; i < 20; ++i) {
    TempFolder data;
    // A fresh data folder each round, with setup called directly rather than through start().
    auto core = *setup(shell, {data.path, neighbours, nullptr, false});
    std::promise<void> answered;
    shell::IpcRequest request{"settings", "vellora://localhost", "set_config", {}, R"({"patch": {"n": 1}})"};
    dispatch_command(core, request, [&](shell::IpcReply) { answered.set_value(); });
    // Dropping the test's reference right after dispatch leaves the asynchronous set_config
    // holding the core.
    core.reset();
    // The reply must still arrive after the core's last outside reference is gone.
    answered.get_future().wait();
  }
}

}  // namespace
}  // namespace vellora::core::testing
