// Latency of one settings change: merge, pretty text, write, fsync of file and folder, rename,
// re-application of the window settings and the "vask://config" event (over the in-memory shell).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>

#include "core/json_text.hpp"
#include "core/settings_store.hpp"
#include "core/setup.hpp"
#include "shell/fake/fake_shell.hpp"

namespace {

namespace fs = std::filesystem;
using vellora::core::Json;

// A document of about `bytes` pretty-printed: rules-like entries with Vietnamese text.
Json document_of(std::size_t bytes) {
  Json rules = Json::array();
  Json doc = {{"character", "vask.miso"}, {"zoom", 1.0}, {"language", "vi"}, {"rules", rules}};
  for (int i = 0; vellora::core::pretty_json(doc).size() < bytes; ++i) {
    doc["rules"].push_back({{"id", "rule-" + std::to_string(i)},
                            {"name", "Cảm ơn người theo dõi " + std::to_string(i)},
                            {"enabled", true},
                            {"trigger", {{"kind", "contains"}, {"text", "xin chào"}}},
                            {"cooldown", 12.5},
                            {"actions", Json::array({{{"type", "say"}, {"text", "Chào {user}!"}}})}});
  }
  return doc;
}

void BM_PatchSettings(benchmark::State& state) {
  std::string pattern = (fs::temp_directory_path() / "vellora-bench-XXXXXX").string();
  const fs::path folder = ::mkdtemp(pattern.data());
  vellora::shell::FakeShell shell;
  vellora::shell::WindowDefinition avatar;
  avatar.label = "avatar";
  shell.create_window(avatar);
  vellora::core::SetupOptions options;
  options.data_folder = folder;
  options.start_input_threads = false;
  auto core = *vellora::core::setup(shell, options);
  const Json doc = document_of(static_cast<std::size_t>(state.range(0)));
  if (!vellora::core::patch_settings(*core, doc)) state.SkipWithError("could not seed the document");
  state.counters["file_bytes"] = static_cast<double>(fs::file_size(folder / "config.json"));

  int i = 0;
  for (auto _ : state) {
    auto result = vellora::core::patch_settings(*core, Json{{"zoom", 1.0 + (++i % 2) * 0.5}});
    if (!result) state.SkipWithError(result.error().c_str());
    shell.clear_emitted();
  }
  fs::remove_all(folder);
}
BENCHMARK(BM_PatchSettings)->Arg(20 * 1024)->Arg(510 * 1024)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same change without the disk: merge and pretty text only, to show what fsync costs.
void BM_MergeAndSerialise(benchmark::State& state) {
  const Json doc = document_of(static_cast<std::size_t>(state.range(0)));
  int i = 0;
  for (auto _ : state) {
    auto merged = vellora::core::merge_patch(doc, Json{{"zoom", 1.0 + (++i % 2) * 0.5}});
    benchmark::DoNotOptimize(vellora::core::pretty_json(*merged));
  }
}
BENCHMARK(BM_MergeAndSerialise)->Arg(20 * 1024)->Arg(510 * 1024)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
