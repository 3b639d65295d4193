// serve_asset over the embedded table: the largest entry (the MediaPipe wasm) and the avatar page.
// Compare with bench/assets/figures.sh, which times `brotli -d` on the same stored streams.
// The main-thread pair shows what one request of the largest entry costs the main loop: answered
// there (decompression and a copy of the body), or on a worker with only the hand-over left to it.
#include <benchmark/benchmark.h>
#include <gio/gio.h>
#include <time.h>

#include <algorithm>
#include <memory>

#include "assets/embedded_assets.hpp"
#include "assets/serve_asset.hpp"
#include "shell/gtk/background_work.hpp"

namespace {

using vellora::assets::AssetStore;

const AssetStore& store() {
  static const AssetStore instance(vellora::assets::embedded_asset_table());
  return instance;
}

std::string largest_path() {
  const auto entries = store().entries();
  const auto it = std::max_element(entries.begin(), entries.end(),
                                   [](const auto& a, const auto& b) { return a.data.size() < b.data.size(); });
  return it == entries.end() ? "/" : std::string(it->path);
}

void serve(benchmark::State& state, const std::string& path) {
  state.SetLabel(path);
  const vellora::shell::SchemeRequest request{"vellora://localhost" + path, path};
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto response = vellora::assets::serve_asset(store(), request);
    bytes = response.body.size();
    benchmark::DoNotOptimize(response);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes * state.iterations()));
}

void BM_ServeLargestEntry(benchmark::State& state) { serve(state, largest_path()); }
void BM_ServeAvatarPage(benchmark::State& state) { serve(state, "/"); }
void BM_ServeSettingsPage(benchmark::State& state) { serve(state, "/settings"); }

// CPU time of the calling thread, which stands for the main thread.
double thread_seconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void BM_LargestEntryMainThreadAnsweredThere(benchmark::State& state) {
  const std::string path = largest_path();
  const vellora::shell::SchemeRequest request{"vellora://localhost" + path, path};
  for (auto _ : state) {
    const double began = thread_seconds();
    auto response = vellora::assets::serve_asset(store(), request);
    GBytes* bytes = g_bytes_new(response.body.data(), response.body.size());  // the body handed to WebKit
    g_bytes_unref(bytes);
    state.SetIterationTime(thread_seconds() - began);
  }
}

void BM_LargestEntryMainThreadAnsweredOnAWorker(benchmark::State& state) {
  const std::string path = largest_path();
  const vellora::shell::SchemeRequest request{"vellora://localhost" + path, path};
  for (auto _ : state) {
    const double began = thread_seconds();
    auto response = std::make_shared<vellora::shell::SchemeResponse>();
    bool done = false;
    vellora::shell::run_in_background([&request, response] { *response = vellora::assets::serve_asset(store(), request); },
                                      [&done, response] {
                                        auto body = std::make_unique<std::string>(std::move(response->body));
                                        GBytes* bytes = g_bytes_new_with_free_func(
                                            body->data(), body->size(),
                                            [](gpointer text) { delete static_cast<std::string*>(text); }, body.get());
                                        body.release();
                                        g_bytes_unref(bytes);
                                        done = true;
                                      });
    while (!done) g_main_context_iteration(nullptr, TRUE);  // waiting costs the thread nothing
    state.SetIterationTime(thread_seconds() - began);
  }
}

BENCHMARK(BM_ServeLargestEntry)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargestEntryMainThreadAnsweredThere)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
// Manual time counts the main thread only, so the number of requests is fixed (each takes ~50 ms of wall time).
BENCHMARK(BM_LargestEntryMainThreadAnsweredOnAWorker)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ServeAvatarPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ServeSettingsPage)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
