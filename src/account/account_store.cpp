#include "account/account_store.hpp"

#include <cstdio>
#include <system_error>

namespace vellora::account {

AccountStore::~AccountStore() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  key_wanted_changed_.notify_all();
  if (key_maker_.joinable()) key_maker_.join();
}

void AccountStore::make_key_later() {
  if (!key_maker_.joinable()) {
    try {
      key_maker_ = std::thread([this] { run_key_maker(); });
    } catch (const std::system_error& error) {  // the next change tries again
      std::fprintf(stderr, "vask: could not save the account: %s\n", error.what());
      return;
    }
  }
  key_wanted_ = true;
  key_wanted_changed_.notify_all();
}

void AccountStore::run_key_maker() {
  std::unique_lock lock(mutex_);
  for (;;) {
    key_wanted_changed_.wait(lock, [this] { return key_wanted_ || stopping_; });
    if (!key_wanted_) return;
    lock.unlock();
    auto made = keys_->make();
    lock.lock();
    key_wanted_ = false;
    if (!made) {  // the next change asks again
      std::fprintf(stderr, "vask: could not save the account: could not protect the data\n");
      continue;
    }
    file_.key = std::move(*made);
    save_account(*this, saved_);
  }
}

bool save_account(AccountStore& store, const Saved& record) {
  if (!store.file().key) {
    store.make_key_later();
    return false;
  }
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
