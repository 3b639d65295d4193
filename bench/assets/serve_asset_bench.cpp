// serve_asset over the embedded table: the largest entry (the MediaPipe wasm) and the avatar page.
// Compare with bench/assets/figures.sh, which times `brotli -d` on the same stored streams.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "assets/embedded_assets.hpp"
#include "assets/serve_asset.hpp"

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

BENCHMARK(BM_ServeLargestEntry)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ServeAvatarPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ServeSettingsPage)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
