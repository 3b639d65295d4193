// Chat benchmarks: IRC lines parsed and mapped per second, and the memory of one Twitch session
// that receives a million chat messages from the loopback fake (run with --session).
#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <iostream>
#include <thread>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include "chat/twitch_client.hpp"
#include "chat/twitch_irc.hpp"
#include "../../tests/chat/chat_test_support.hpp"

namespace {

using namespace vellora;

const std::string kPrivmsg =
    "@badge-info=subscriber/8;badges=subscriber/6,premium/1;color=#1E90FF;display-name=SomeViewer;emotes=;"
    "first-msg=0;flags=;id=6f1d6c49-8a2b-4f0f-9d4e-3f8c2b7d1a11;mod=0;returning-chatter=0;room-id=12345678;"
    "subscriber=1;tmi-sent-ts=1702560000000;turbo=0;user-id=87654321;user-type= "
    ":someviewer!someviewer@someviewer.tmi.twitch.tv PRIVMSG #somechannel :that was a great play, well done!";

// Each iteration splits, parses and maps four CRLF-terminated copies of the same line, so items
// processed is iterations times 4 and the reported rate is lines per second.
void BM_ParseAndMapPrivmsg(benchmark::State& state) {
  const std::string message = kPrivmsg + "\r\n" + kPrivmsg + "\r\n" + kPrivmsg + "\r\n" + kPrivmsg + "\r\n";
  for (auto _ : state) {
    for (auto line : chat::split_irc_lines(message)) {
      auto parsed = chat::parse_irc_line(line);
      auto action = chat::line_action(*parsed);
      benchmark::DoNotOptimize(action);
    }
  }
  state.SetItemsProcessed(state.iterations() * 4);
}
BENCHMARK(BM_ParseAndMapPrivmsg);

// Reads the VmRSS line of /proc/self/status, which is given in kB; substr(6) drops the "VmRSS:"
// prefix and stol skips the padding and stops before the unit; -1 means the line was not found.
long rss_kib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

// One session against the fake server flooding a million chat lines; RSS sampled as events arrive.
int session_memory() {
  namespace asio = boost::asio;
  auto ca = chat::testing::test_ca();
  // The last argument selects the fake's flood mode; the exit status later checks for exactly
  // 1,000,000 received events.
  chat::testing::FakeServer server({"/usr/bin/python3", (chat::testing::source_dir() / "fake_twitch.py").string(),
                                    ca.string(), "/dev/null", "flood-1000000"});
  chat::testing::RecordingHub recording("twitch");
  chat::TwitchOptions options{{"localhost", server.port(), "/", (ca / "ca.pem").string()}, {}};
  live::TwitchTaskArgs args{"chan", recording.sender(), recording.hub, recording.reporter(live::Service::Twitch)};
  asio::io_context io;
  std::string result = "running";
  // The completion handler is the only thing that ends the polling loop; an empty end string
  // counts as a clean end, and the exception pointer is ignored.
  asio::co_spawn(io, chat::twitch_session(args, options), [&](std::exception_ptr, std::string end) {
    result = end.empty() ? "clean end" : end;
  });
  std::size_t received = 0;
  std::size_t next_report = 100'000;
  auto started = std::chrono::steady_clock::now();
  while (result == "running") {
    // Running in 20 ms slices lets this thread drain the recording and sample RSS between slices.
    io.run_for(std::chrono::milliseconds(20));
    received += recording.drain().size();
    // A loop rather than an if, because one drain can cross several marks: going from 190,000 to
    // 310,000 prints both 200,000 and 300,000.
    while (received >= next_report) {
      std::cout << "messages " << next_report << ": RSS " << rss_kib() << " KiB\n";
      next_report += 100'000;
    }
  }
  // Picks up events recorded in the last slice, after result stopped being "running".
  received += recording.drain().size();
  auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::cout << "session ended (" << result << ") after " << received << " messages in " << seconds
            << " s; RSS " << rss_kib() << " KiB\n";
  return received == 1'000'000 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // The session mode must be the first argument and skips benchmark::Initialize, so benchmark
  // flags are not parsed in that mode.
  if (argc > 1 && std::strcmp(argv[1], "--session") == 0) return session_memory();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
