// A server for out-of-process clients (the official MCP SDK, ajv): serves "/mcp" and "/event" on
// 127.0.0.1 with a fake host and the given token. Prints "listening <port>" once bound, then one
// line per host operation ("command <json>", "custom <name>|<text>", "event <json>"). Ends when its
// standard input closes.
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include "server_fixture.hpp"

namespace {

using vellora::mcp::Json;

// Wraps a FakeMcpHost built from the sample state. Reads and event checks go to it, and each
// action a client triggers becomes one stdout line that the driving process parses.
class PrintingHost final : public vellora::live::McpHost {
 public:
  Json read_reported_state() const override { return inner_.read_reported_state(); }
  void emit_character_command(const Json& command) const override { print("command " + vellora::mcp::compact(command)); }
  std::vector<vellora::live::InstalledCharacter> list_installed_characters() const override {
    return inner_.list_installed_characters();
  }
  // Selection always succeeds and is only printed; the fake host is not asked.
  vellora::Expected<void> select_character(const std::string& id) const override {
    print("select " + id);
    return {};
  }
  void raise_custom_event(const std::string& name, const std::string& text) const override {
    print("custom " + name + "|" + text);
  }
  // A saved design is reported on the same "command" line as a character command, and its second
  // argument is ignored.
  vellora::Expected<void> save_design(const Json& command, const std::string&) const override {
    print("command " + vellora::mcp::compact(command));
    return {};
  }
  // Only events the fake host accepts are printed, so a refused event leaves no line on stdout.
  bool raise_event_from_json(const Json& fields) const override {
    const bool accepted = inner_.raise_event_from_json(fields);
    if (accepted) print("event " + vellora::mcp::compact(fields));
    return accepted;
  }

 private:
  void print(const std::string& line) const {
    // The lock keeps each line whole if the server calls in from more than one thread. std::endl
    // flushes, so a reader on a pipe sees the line at once.
    std::lock_guard lock(mutex_);
    std::cout << line << std::endl;
  }
  vellora::mcp::testing::FakeMcpHost inner_{vellora::mcp::testing::sample_state()};
  mutable std::mutex mutex_;
};

}  // namespace

int main(int argc, char** argv) {
  std::string token = vellora::mcp::testing::TEST_TOKEN;
  // The first argument, when given, replaces the test token.
  if (argc > 1) token = argv[1];

  boost::asio::io_context io;
  // Port 0 has the system pick a free port, which is read back below.
  auto listener = vellora::mcp::bind_listener(io.get_executor(), 0);
  if (!listener) {
    std::cerr << "vask: could not listen: " << listener.error() << std::endl;
    return 1;
  }
  const auto port = vellora::mcp::listener_port(**listener);
  auto state = std::make_shared<vellora::mcp::McpServerState>(token, std::make_shared<PrintingHost>(), port);
  auto control = std::make_shared<vellora::mcp::ServerControl>();
  boost::asio::co_spawn(io, vellora::mcp::serve_on(*listener, state, {}, control), boost::asio::detached);
  // The socket is already listening, so a client that connects after this line is queued until
  // io.run() accepts it.
  std::cout << "listening " << port << std::endl;

  // Reading stdin to its end is the only way to stop. io.stop() makes io.run() return, and the
  // thread is joined before exit.
  std::thread watcher([&io] {
    std::string ignored;
    while (std::getline(std::cin, ignored)) {
    }
    io.stop();
  });
  io.run();
  watcher.join();
  return 0;
}
