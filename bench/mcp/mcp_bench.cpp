// Figures of the MCP server on loopback:
// - BM_ToolsCallHandler: server time of one "tools/call" (set_expression) from request to response
//   value, without sockets (routing, guard, JSON-RPC, tool, host call).
// - BM_ToolsCallKeepAlive: the same over HTTP/1.1 keep-alive on 127.0.0.1, round trip per call,
//   with p50/p99 counters (the limiter's clock is advanced so that it never refuses).
// - BM_GuardRefusals: requests with a wrong token, each on a new connection, refused with 401, per
//   second, and the growth of the resident set over the run.
// - BM_LimiterFlood: four connections flood valid requests for several seconds on the real clock;
//   counters give the accepted requests in each whole second after the first.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <thread>

#include "mcp/router.hpp"
#include "mcp/server_fixture.hpp"

namespace vellora::mcp {
namespace {

using namespace std::chrono_literals;
using testing::RawConnection;
using testing::ServerFixture;
using testing::TEST_TOKEN;

const std::string CALL =
    R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"set_expression","arguments":{"expression":"smile","seconds":3}}})";

void add_percentiles(benchmark::State& state, std::vector<double>& micros) {
  if (micros.empty()) return;
  std::sort(micros.begin(), micros.end());
  state.counters["p50_us"] = micros[micros.size() / 2];
  state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
}

long resident_kib() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

void BM_ToolsCallHandler(benchmark::State& state) {
  auto host = std::make_shared<testing::FakeMcpHost>(testing::sample_state());
  std::int64_t nanos = 0;
  McpServerState server_state(TEST_TOKEN, host, 47821,
                              [&nanos] { return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(nanos)); });
  HttpRequest request{"POST", "/mcp", {{"Host", "127.0.0.1:47821"}, {"Authorization", "Bearer " + TEST_TOKEN},
                                       {"Content-Type", "application/json"}}, CALL};
  std::vector<double> micros;
  micros.reserve(1 << 20);
  for (auto _ : state) {
    nanos += 1'000'000'000;
    const auto start = std::chrono::steady_clock::now();
    HttpResponse response = route_request(server_state, request);
    micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    benchmark::DoNotOptimize(response);
    if (response.status != 200) state.SkipWithError("not answered with 200");
  }
  add_percentiles(state, micros);
}
BENCHMARK(BM_ToolsCallHandler)->MinTime(1.0);

void BM_ToolsCallKeepAlive(benchmark::State& state) {
  ServerFixture server;
  RawConnection connection(server.port);
  const std::string request = server.post("/mcp", CALL, server.host_header() + server.auth_header());
  std::vector<double> micros;
  micros.reserve(1 << 20);
  for (auto _ : state) {
    server.clock.advance(1s);
    const auto start = std::chrono::steady_clock::now();
    auto response = connection.exchange(request);
    micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    if (response.status != 200) state.SkipWithError("not answered with 200");
  }
  add_percentiles(state, micros);
}
BENCHMARK(BM_ToolsCallKeepAlive)->MinTime(2.0)->UseRealTime();

void BM_GuardRefusals(benchmark::State& state) {
  ServerFixture server;
  const std::string request = server.post("/mcp", CALL, server.host_header() + server.auth_header(std::string(64, 'f')));
  // A refusal closes its connection: each request comes on a new one.
  const auto refused = [&] { return RawConnection(server.port).exchange(request).status; };
  for (int i = 0; i < 2000; ++i) refused();  // warm up allocators
  const long before = resident_kib();
  for (auto _ : state) {
    if (refused() != 401) state.SkipWithError("not refused with 401");
  }
  state.counters["refusals_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["rss_growth_kib"] = static_cast<double>(resident_kib() - before);
}
BENCHMARK(BM_GuardRefusals)->MinTime(5.0)->UseRealTime();

void BM_LimiterFlood(benchmark::State& state) {
  constexpr int SECONDS = 5;
  for (auto _ : state) {
    ServerFixture server(testing::sample_state(), {}, [] { return std::chrono::steady_clock::now(); });
    const auto start = std::chrono::steady_clock::now();
    std::array<std::atomic<int>, SECONDS> accepted{};
    std::atomic<long> refused{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < 4; ++c) {
      clients.emplace_back([&] {
        RawConnection connection(server.port);
        const std::string request = server.post("/mcp", testing::PING, server.host_header() + server.auth_header());
        for (;;) {
          auto response = connection.exchange(request);
          const auto second = (std::chrono::steady_clock::now() - start) / 1s;
          if (second >= SECONDS) break;
          if (response.status == 200) ++accepted[second];
          else if (response.status == 429) ++refused;
        }
      });
    }
    for (auto& client : clients) client.join();
    for (int s = 0; s < SECONDS; ++s) state.counters["accepted_s" + std::to_string(s)] = accepted[s].load();
    state.counters["refused_per_s"] = static_cast<double>(refused.load()) / SECONDS;
  }
}
BENCHMARK(BM_LimiterFlood)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace
}  // namespace vellora::mcp

BENCHMARK_MAIN();
