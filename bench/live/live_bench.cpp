// Figures of the live-events path: matching one event against a full rule book, and a flood of
// events through the live-events task.
#include <unistd.h>

#include <cstdio>

#include <atomic>
#include <thread>

#include <benchmark/benchmark.h>
#include <boost/asio/io_context.hpp>

#include "live/live_events_task.hpp"

namespace vellora::live {
namespace {

using Json = nlohmann::ordered_json;

Json eight_actions(int i) {
  Json actions = Json::array();
  for (int a = 0; a < 7; ++a) actions.push_back(Json{{"type", "motion"}, {"id", "m" + std::to_string(i * 8 + a)}});
  actions.push_back(Json{{"type", "say"}, {"text", "Thanks {user}! You said: {text} ({amount})"}, {"seconds", 4}});
  return actions;
}

// 200 rules, 8 actions each, the mix a busy channel might have: commands, contains, chat rules
// with audiences, and rules for the other event kinds.
Json rule_book_json(bool all_match) {
  Json rules = Json::array();
  for (int i = 0; i < 200; ++i) {
    Json trigger;
    switch (all_match ? 2 : i % 5) {
      case 0: trigger = {{"kind", "command"}, {"command", i == 0 ? "!wave" : "!cmd" + std::to_string(i)}}; break;
      case 1: trigger = {{"kind", "contains"}, {"text", i % 50 == 1 ? "HELLO" : "needle" + std::to_string(i)}}; break;
      case 2: trigger = {{"kind", "chat"}}; break;
      case 3: trigger = {{"kind", "cheer"}, {"min", 100}}; break;
      default: trigger = {{"kind", "gesture"}, {"name", "Thumb_Up"}}; break;
    }
    rules.push_back(Json{{"id", "rule-" + std::to_string(i)}, {"name", "Rule " + std::to_string(i)},
                         {"trigger", trigger}, {"who", i % 3 == 0 ? "subscribers" : "everyone"},
                         {"cooldown", 0}, {"actions", eight_actions(i)}});
  }
  return rules;
}

const LiveEvent kChat = LiveEvent::Chat{"ViewerName", "!wave hello everyone, Xin chào các bạn!", false, false, true};

// Scenarios: 0 = the mixed book, a chat message that fires 45 rules (360 commands, 45 say texts);
// 1 = every rule is a chat rule and fires (1,600 commands); 2 = the mixed book, a follow that
// fires nothing (the matching alone).
void BM_MatchOneEventAgainst200Rules(benchmark::State& state) {
  const int scenario = static_cast<int>(state.range(0));
  RuleBook book;
  book.rules = parse_rules(rule_book_json(scenario == 1));
  const LiveEvent event = scenario == 2 ? LiveEvent(LiveEvent::Follow{"ViewerName"}) : kChat;
  auto now = std::chrono::steady_clock::now();
  std::size_t commands = 0;
  for (auto _ : state) {
    auto out = collect_commands(book, event, now);
    commands = out.size();
    benchmark::DoNotOptimize(out);
    now += std::chrono::milliseconds(1);
  }
  state.counters["rules"] = static_cast<double>(book.rules.size());
  state.counters["commands"] = static_cast<double>(commands);
}
BENCHMARK(BM_MatchOneEventAgainst200Rules)->Arg(0)->Arg(1)->Arg(2)->ArgNames({"scenario"})->Unit(benchmark::kMicrosecond);

// Resident memory now, in KiB.
long rss_kib() {
  long pages_total = 0, pages_resident = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &pages_total, &pages_resident) != 2) pages_resident = 0;
    std::fclose(statm);
  }
  return pages_resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// 100,000 events sent as fast as one producer can, through the real task (20 rules, the status
// published after every event). Counts what arrives; the backlog is sampled by the producer.
void BM_FloodThroughTheTask(benchmark::State& state) {
  constexpr int kEvents = 100000;
  long first_peak_rss_growth = -1;
  for (auto _ : state) {
    state.PauseTiming();
    std::atomic<long> handled{0};
    std::atomic<long> commands{0};
    LiveHostHooks hooks;
    hooks.emit_to_avatar = [&](std::string_view, std::string) { commands.fetch_add(1, std::memory_order_relaxed); };
    hooks.emit_all = [&](std::string_view, std::string) { handled.fetch_add(1, std::memory_order_release); };
    auto [tx, rx] = make_live_event_channel();
    auto hub = std::make_shared<LiveHub>(std::move(hooks), "/tmp/none", std::move(tx), std::string(64, 'a'));
    Json rules = rule_book_json(false);
    rules.erase(rules.begin() + 20, rules.end());
    apply_live_settings(hub, Json{{"rules", rules}});
    handled = 0;
    boost::asio::io_context io;
    auto work = boost::asio::make_work_guard(io);
    start_live_events_task(io.get_executor(), std::move(rx), hub);
    std::vector<std::thread> pool;
    for (int i = 0; i < 2; ++i) pool.emplace_back([&] { io.run(); });
    const long rss_before = rss_kib();
    state.ResumeTiming();

    long peak_backlog = 0;
    long peak_rss = rss_before;
    const LiveEventSender producer = hub->events_tx;
    for (int i = 0; i < kEvents; ++i) {
      producer.send(LiveEvent::Chat{"user" + std::to_string(i % 997), i % 10 == 0 ? "!wave hi" : "just chatting", false,
                                    false, i % 7 == 0});
      if ((i & 1023) == 0) peak_backlog = std::max(peak_backlog, i + 1 - handled.load(std::memory_order_acquire));
    }
    peak_rss = std::max(peak_rss, rss_kib());
    while (handled.load(std::memory_order_acquire) < kEvents) std::this_thread::sleep_for(std::chrono::microseconds(200));

    state.PauseTiming();
    state.counters["events"] = static_cast<double>(handled.load());
    state.counters["lost"] = static_cast<double>(kEvents - handled.load());
    state.counters["commands"] = static_cast<double>(commands.load());
    state.counters["peak_backlog"] = static_cast<double>(peak_backlog);
    if (first_peak_rss_growth < 0) first_peak_rss_growth = peak_rss - rss_before;
    state.counters["first_run_peak_rss_growth_KiB"] = static_cast<double>(first_peak_rss_growth);
    state.counters["last_run_peak_rss_growth_KiB"] = static_cast<double>(peak_rss - rss_before);
    state.counters["rss_after_drain_KiB"] = static_cast<double>(rss_kib() - rss_before);
    state.counters["events_per_s"] = benchmark::Counter(kEvents, benchmark::Counter::kIsIterationInvariantRate);
    work.reset();
    io.stop();
    for (auto& t : pool) t.join();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FloodThroughTheTask)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
}  // namespace vellora::live

BENCHMARK_MAIN();
