// Library sync of 50 models from the fake maker's service (HTTPS on loopback), into a fresh data
// folder each run, beside two references in the same run: the same 50 downloads through the same
// HTTP client with the bodies dropped, and with each body written to a plain file (as "curl -o"
// would: no flush to the disk, no record). Prints min/median/max of each and of the ratios.
//
// usage: build/bench/account/sync_bench [runs (default 7)] [model size in bytes (default 262144)]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "account/library_sync.hpp"
#include "../../tests/account/account_test_support.hpp"

namespace {

using namespace vellora::account;
using namespace vellora::account::testing;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

void report(const char* name, std::vector<double> values, const char* unit) {
  std::sort(values.begin(), values.end());
  std::printf("%-28s min %8.3f  median %8.3f  max %8.3f %s\n", name, values.front(), values[values.size() / 2],
              values.back(), unit);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 7;
  const int size = argc > 2 ? std::atoi(argv[2]) : 262144;
  Json library = Json::array();
  for (int i = 0; i < 50; ++i)
    library.push_back({{"id", "model-" + std::to_string(i)}, {"version", "1"}, {"body", {{"magic", "PK"}, {"size", size}}}});
  FakeService service(Json{{"accounts", {{{"email", "a@example.test"}, {"password", "pw"}, {"library", library}}}}});

  std::vector<double> syncs, references, plain_writes, ratios, write_ratios;
  for (int run = 0; run < runs; ++run) {
    TempFolder folder;
    auto store = make_store(folder.path, service.ca_file());
    auto login = decode_reply(*store, service.base(),
                              {HttpMethod::Post, "/v1/auth/login", Json{{"email", "a@example.test"}, {"password", "pw"}}, false});
    if (!login) return std::fprintf(stderr, "sign-in failed: %s\n", login.error().c_str()), 1;
    const std::string session = (*login)["session"].get<std::string>();
    store->with_saved([&](Saved& saved) { saved.session = session; });

    auto start = Clock::now();
    auto count = sync_library(*store, service.base(), session);
    const double sync = seconds_since(start);
    if (!count || *count != 50) return std::fprintf(stderr, "sync failed\n"), 1;

    start = Clock::now();
    for (int i = 0; i < 50; ++i) {
      ServiceCall call{HttpMethod::Get, "/v1/library/model-" + std::to_string(i) + "/download", std::nullopt, true,
                       kMaxModelBytes, TimeLimit::Download};
      if (!service_request(*store, service.base(), call)) return std::fprintf(stderr, "download failed\n"), 1;
    }
    const double reference = seconds_since(start);

    start = Clock::now();
    for (int i = 0; i < 50; ++i) {
      ServiceCall call{HttpMethod::Get, "/v1/library/model-" + std::to_string(i) + "/download", std::nullopt, true,
                       kMaxModelBytes, TimeLimit::Download};
      auto response = service_request(*store, service.base(), call);
      if (!response) return std::fprintf(stderr, "download failed\n"), 1;
      std::ofstream(folder.path / ("plain-" + std::to_string(i)), std::ios::binary) << response->body;
    }
    const double plain = seconds_since(start);
    syncs.push_back(sync);
    references.push_back(reference);
    plain_writes.push_back(plain);
    ratios.push_back(sync / reference);
    write_ratios.push_back(sync / plain);
  }
  std::printf("50 models of %d bytes, %d runs\n", size, runs);
  report("sync_library", syncs, "s");
  report("reference: downloads only", references, "s");
  report("reference: plain file writes", plain_writes, "s");
  report("ratio sync / downloads only", ratios, "");
  report("ratio sync / plain writes", write_ratios, "");
  return 0;
}
