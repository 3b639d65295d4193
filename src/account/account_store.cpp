#include "account/account_store.hpp"

#include <cstdio>

namespace vellora::account {

bool save_account(AccountStore& store, const Saved& record) {
  auto written = write_account_file(store.data_dir, store.keys(), store.file(), record);
  if (!written) std::fprintf(stderr, "vask: could not save the account: %s\n", written.error().c_str());
  return written.has_value();
}

Expected<std::shared_ptr<AccountStore>> open_account_store(const std::filesystem::path& data_dir,
                                                           HttpClientSettings http, std::unique_ptr<KeySource> keys) {
  auto client = make_http_client(std::move(http));
  if (!client) return fail(client.error());
  LoadedAccount loaded = load_account_files(data_dir, *keys);
  auto store = std::make_shared<AccountStore>(data_dir, std::move(*client), std::move(keys), std::move(loaded.record),
                                              std::move(loaded.file), loaded.awaiting_key);
  if (!loaded.merged.empty() && store->with_saved([&](const Saved& saved) { return save_account(*store, saved); })) {
    for (const auto& path : loaded.merged) {
      std::error_code ignored;
      std::filesystem::remove(path, ignored);
      std::fprintf(stderr, "vask: %s is part of the saved account again\n", path.filename().c_str());
    }
  }
  return store;
}

}  // namespace vellora::account
