// The command channel without a display: origin check, permission table, framework operations,
// request parsing and reply encoding.
#include "shell/ipc_router.hpp"

#include <gtest/gtest.h>

#include <optional>

using namespace vellora::shell;

namespace {

// Records each PageHost call as one string, so a test can check exactly which operation ran, for
// which window and with what arguments. drag_fails makes start_dragging return an error instead of
// success.
struct RecordingHost : PageHost {
  std::vector<std::string> calls;
  bool drag_fails = false;
  void listen(const std::string& label, const std::string& event) override { calls.push_back("listen " + label + " " + event); }
  void unlisten(const std::string& label, const std::string& event) override { calls.push_back("unlisten " + label + " " + event); }
  void emit_all(std::string_view event, std::string payload) override { calls.push_back("emit " + std::string(event) + " " + payload); }
  vellora::Expected<void> start_dragging(std::string_view label) override {
    calls.push_back("drag " + std::string(label));
    if (drag_fails) return vellora::fail("no mouse button is pressed on the window");
    return {};
  }
};

// Returns the value of the first header whose name matches exactly, with case counting, or an
// empty string when there is none.
std::string header(const IpcHttpReply& reply, std::string_view name) {
  for (const auto& [key, value] : reply.headers)
    if (key == name) return value;
  return "";
}

// Each Fixture builds a fresh router. Its dispatcher records the request and always answers with
// the same JSON, whose keys are out of order, so a test can see that the reply body passes through
// unchanged.
struct Fixture {
  RecordingHost host;
  std::vector<IpcRequest> dispatched;
  IpcRouter router{host, [this](IpcRequest request, IpcResponder respond) {
                     dispatched.push_back(request);
                     respond(IpcReply::json(R"({"b":1,"a":2})"));
                   }};

  IpcHttpReply send(std::string command, std::string body = "{}", std::string label = "avatar",
                    std::string origin = "vellora://localhost", std::string method = "POST",
                    std::string type = "application/json", Headers extra = {}) {
    IpcHttpRequest request{method, "ipc://localhost/" + command, {{"content-type", type}}, body, label};
    if (!origin.empty()) request.headers.emplace_back("origin", origin);
    for (auto& h : extra) request.headers.push_back(h);
    // handle answers through a callback. The dispatcher here responds before it returns, so the
    // reply is expected by the time handle returns. An empty optional means no answer came, which
    // fails the test.
    std::optional<IpcHttpReply> reply;
    router.handle(request, [&](IpcHttpReply r) { reply = std::move(r); });
    EXPECT_TRUE(reply.has_value());
    return reply.value_or(IpcHttpReply{});
  }
};

}  // namespace

TEST(IpcRouter, OtherOriginsAreRefusedBeforeAnythingRuns) {
  // Prefixes, other schemes, a missing Origin and the opaque "null" origin are all refused.
  for (std::string origin : {"vellora://localhost.evil", "vellora://localhostx", "http://localhost", "null", "",
                             "vellora://LOCALHOST", "https://example.com"}) {
    // A fresh fixture for each origin keeps one case's host calls and dispatched requests out of
    // the next case.
    Fixture f;
    auto reply = f.send("get_config", "{}", "avatar", origin);
    EXPECT_EQ(reply.status, 403) << origin;
    EXPECT_EQ(reply.body, "\"get_config not allowed\"") << origin;
    // Even a refusal names only the one allowed origin in this header, never the origin that was
    // sent.
    EXPECT_EQ(header(reply, "Access-Control-Allow-Origin"), "vellora://localhost");
    EXPECT_TRUE(f.dispatched.empty()) << origin;
    // Framework operations too.
    EXPECT_EQ(f.send("plugin:event|emit", R"({"event":"vask://x","payload":1})", "avatar", origin).status, 403);
    EXPECT_TRUE(f.host.calls.empty()) << origin;
  }
}

TEST(IpcRouter, OptionsIsAnsweredWithoutRunning) {
  Fixture f;
  // OPTIONS is answered with 204 and the allowed methods, and nothing is dispatched.
  auto reply = f.send("get_config", "", "avatar", "vellora://localhost", "OPTIONS");
  EXPECT_EQ(reply.status, 204);
  EXPECT_EQ(header(reply, "Access-Control-Allow-Origin"), "vellora://localhost");
  EXPECT_FALSE(header(reply, "Access-Control-Allow-Methods").empty());
  EXPECT_TRUE(f.dispatched.empty());
}

TEST(IpcRouter, FrameworkOperationsFollowThePermissionTable) {
  struct Case {
    std::string command, body, label;
    int status;
    std::string body_or_call;  // reply body for refusals, else the host call
  };
  const std::vector<Case> cases = {
      {"plugin:event|listen", R"({"event":"vask://config"})", "settings", 200, "listen settings vask://config"},
      {"plugin:event|unlisten", R"({"event":"vask://config"})", "tracker", 200, "unlisten tracker vask://config"},
      {"plugin:event|emit", R"({"event":"vask://tracking","payload":{"z":1,"a":[true]}})", "tracker", 200,
       R"(emit vask://tracking {"z":1,"a":[true]})"},
      {"plugin:event|emit", R"({"event":"vask://x"})", "settings", 200, "emit vask://x null"},
      {"plugin:window|start_dragging", "{}", "avatar", 200, "drag avatar"},
      {"plugin:window|start_dragging", "{}", "settings", 200, "drag settings"},
      // Not in the table, or not one of the three windows (labels compared exactly).
      {"plugin:window|set_position", R"({"x":1})", "avatar", 403, "\"plugin:window|set_position not allowed\""},
      {"plugin:window|close", "{}", "settings", 403, "\"plugin:window|close not allowed\""},
      {"plugin:window|set_always_on_top", "{}", "avatar", 403, "\"plugin:window|set_always_on_top not allowed\""},
      {"plugin:opener|open_url", "{}", "avatar", 403, "\"plugin:opener|open_url not allowed\""},
      {"plugin:event|listen", R"({"event":"a"})", "Avatar", 403, "\"plugin:event|listen not allowed\""},
      {"plugin:event|listen", R"({"event":"a"})", "avatar ", 403, "\"plugin:event|listen not allowed\""},
      {"plugin:event|listen", R"({"event":"a"})", "", 403, "\"plugin:event|listen not allowed\""},
      // Granted but malformed.
      {"plugin:event|listen", R"({"event":"bad name!"})", "avatar", 400, "\"invalid event name\""},
      {"plugin:event|listen", R"({})", "avatar", 400, "\"invalid event name\""},
      {"plugin:event|emit", R"([1])", "avatar", 400, "\"invalid args for plugin:event|emit\""},
  };
  // A granted operation replies with JSON null, and the host received exactly one call, matching
  // the expected string. An emit without a payload passes null, and a payload keeps its key order.
  // A refusal or malformed arguments reply with the quoted message and leave the host untouched.
  for (const auto& c : cases) {
    Fixture f;
    auto reply = f.send(c.command, c.body, c.label);
    EXPECT_EQ(reply.status, c.status) << c.command << " from " << c.label;
    if (c.status == 200) {
      EXPECT_EQ(reply.body, "null");
      ASSERT_EQ(f.host.calls.size(), 1u) << c.command;
      EXPECT_EQ(f.host.calls[0], c.body_or_call);
    } else {
      EXPECT_EQ(reply.body, c.body_or_call) << c.command;
      EXPECT_TRUE(f.host.calls.empty()) << c.command;
    }
    // Names starting with "plugin:" in these cases are handled by the router and the host, never
    // by the dispatcher, whether they succeed or fail.
    EXPECT_TRUE(f.dispatched.empty()) << "framework names never reach the dispatcher: " << c.command;
  }
}

TEST(IpcRouter, StartDraggingFailureIsTheReplyError) {
  Fixture f;
  f.host.drag_fails = true;
  // The host's error message becomes a 400 reply, with the message written as a JSON string.
  auto reply = f.send("plugin:window|start_dragging");
  EXPECT_EQ(reply.status, 400);
  EXPECT_EQ(reply.body, "\"no mouse button is pressed on the window\"");
}

TEST(IpcRouter, OwnCommandsReachTheDispatcherFromAnyWindow) {
  Fixture f;
  // A window outside the grant still reaches own commands; names are percent-decoded.
  auto reply = f.send("get%5Fconfig", R"({"x":1})", "some-other-window");
  EXPECT_EQ(reply.status, 200);
  // The dispatcher's reply body is passed on byte for byte, keeping b before a, and is served as
  // application/json.
  EXPECT_EQ(reply.body, R"({"b":1,"a":2})");
  EXPECT_EQ(header(reply, "Content-Type"), "application/json");
  EXPECT_EQ(header(reply, "Access-Control-Allow-Origin"), "vellora://localhost");
  ASSERT_EQ(f.dispatched.size(), 1u);
  EXPECT_EQ(f.dispatched[0].command, "get_config");
  EXPECT_EQ(f.dispatched[0].window_label, "some-other-window");
  EXPECT_EQ(f.dispatched[0].origin, "vellora://localhost");
  // The request is not raw because its content type is application/json, so the body is kept as
  // JSON text.
  EXPECT_FALSE(f.dispatched[0].raw);
  EXPECT_EQ(f.dispatched[0].body, R"({"x":1})");
}

TEST(IpcRouter, CommandsKeptToSomeWindowsAreRefusedElsewhere) {
  // [window, reaches the dispatcher]
  const std::vector<std::pair<std::string, bool>> cases = {
      {"avatar", true}, {"settings", true}, {"tracker", false}, {"Avatar", false}, {"", false}};
  for (const auto& [label, reaches] : cases) {
    Fixture f;
    // draw_pictures reaches the dispatcher only from avatar and settings. Labels are compared
    // exactly, so "Avatar" and the empty label are refused with 403.
    auto reply = f.send("draw%5Fpictures", "VPJ1", label, "vellora://localhost", "POST", "application/octet-stream");
    EXPECT_EQ(f.dispatched.size(), reaches ? 1u : 0u) << label;
    if (!reaches) {
      EXPECT_EQ(reply.status, 403) << label;
      EXPECT_EQ(reply.body, "\"draw_pictures not allowed\"") << label;
    }
  }
}

TEST(IpcRouter, RawBodiesKeepBytesAndDecodeHeaderValues) {
  Fixture f;
  // The length is given explicitly so the leading NUL byte is kept. The body must arrive
  // unchanged, with raw set, because the type is application/octet-stream.
  std::string bytes("\x00\xff\x10zip", 6);
  f.send("import_character", bytes, "settings", "vellora://localhost", "POST", "application/octet-stream",
         {{"x-vask-name", "M%C3%A8o%20ng%E1%BB%A7%20100%25.vask"}, {"x-bad", "%zz"}});
  ASSERT_EQ(f.dispatched.size(), 1u);
  const auto& call = f.dispatched[0];
  EXPECT_TRUE(call.raw);
  EXPECT_EQ(call.body, bytes);
  auto find = [&](std::string_view name) {
    for (const auto& [k, v] : call.headers)
      if (k == name) return v;
    return std::string("<missing>");
  };
  // Header values are percent-decoded as UTF-8 bytes, and %25 becomes a literal percent sign.
  EXPECT_EQ(find("x-vask-name"), "Mèo ngủ 100%.vask");
  EXPECT_EQ(find("x-bad"), "%zz");  // not valid percent-encoding: passed as sent
}

TEST(IpcRouter, RepliesAreEncodedByKind) {
  // An empty JSON reply is sent as null. An error is JSON-escaped, with its quotes and newline
  // escaped, and sent with status 400. A bytes reply is typed application/octet-stream.
  auto json = encode_reply(IpcReply::json(""));
  EXPECT_EQ(json.status, 200);
  EXPECT_EQ(json.body, "null");
  auto bytes = encode_reply(IpcReply::bytes(std::string("\0\1", 2)));
  EXPECT_EQ(bytes.status, 200);
  EXPECT_EQ(header(bytes, "Content-Type"), "application/octet-stream");
  EXPECT_EQ(bytes.body.size(), 2u);
  auto error = encode_reply(IpcReply::error("say \"hi\"\n"));
  EXPECT_EQ(error.status, 400);
  EXPECT_EQ(error.body, R"("say \"hi\"\n")");
  EXPECT_EQ(header(error, "Access-Control-Allow-Origin"), "vellora://localhost");
}

TEST(IpcRouter, CommandAddressesAreParsedStrictly) {
  // command_from_uri accepts only the ipc scheme with host localhost and exactly one path segment.
  // It drops a query and rejects an empty name, a second segment and a truncated escape such as
  // %2.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"ipc://localhost/get_config", "get_config"},
      {"ipc://localhost/plugin%3Aevent%7Clisten", "plugin:event|listen"},
      {"ipc://localhost/get_config?x=1", "get_config"},
      {"ipc://localhost/", std::nullopt},
      {"ipc://localhost/a/b", std::nullopt},
      {"ipc://other/get_config", std::nullopt},
      {"vellora://localhost/get_config", std::nullopt},
      {"ipc://localhost/bad%2", std::nullopt},
  };
  for (const auto& [uri, expected] : cases) EXPECT_EQ(command_from_uri(uri), expected) << uri;

  Fixture f;
  // A command with a slash is answered 400, and a GET is answered 405. Neither request reaches the
  // dispatcher.
  EXPECT_EQ(f.send("a/b").status, 400);
  EXPECT_EQ(f.send("get_config", "{}", "avatar", "vellora://localhost", "GET").status, 405);
  EXPECT_TRUE(f.dispatched.empty());
}
