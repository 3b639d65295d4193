/*
 * Runs the account store's own thread: it first reads the saved record when asked to, then loops,
 * saving the record whenever save_wanted_ is set and making the first key outside the lock.
 * save_account is the one way to write, and it defers to that thread while reading is pending or
 * no key exists.
 */
#include "account/account_store.hpp"

#include <cstdio>
#include <system_error>

namespace vellora::account {

AccountStore::~AccountStore() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  save_wanted_changed_.notify_all();
  // run returns only once no save is wanted, so a save asked for before stopping_ was set is still
  // attempted before the join returns.
  if (thread_.joinable()) thread_.join();
}

bool AccountStore::start_thread() {
  if (thread_.joinable()) return true;
  try {
    thread_ = std::thread([this] { run(); });
    return true;
  } catch (const std::system_error& error) {  // the next change tries again
    std::fprintf(stderr, "vask: could not save the account: %s\n", error.what());
    return false;
  }
}

void AccountStore::read_saved_record_later() {
  bool started;
  {
    std::lock_guard lock(mutex_);
    reading_ = true;
    started = start_thread();
  }
  if (!started) finish_reading();  // no thread of its own: read here, as it must be read
}

void AccountStore::when_saved_record_read(std::function<void()> listener) {
  {
    std::lock_guard lock(mutex_);
    if (reading_) {
      on_read_ = std::move(listener);
      return;
    }
  }
  if (listener) listener();
}

void AccountStore::save_later() {
  save_wanted_ = true;
  if (start_thread()) save_wanted_changed_.notify_all();
}

void AccountStore::run() {
  // Reading runs on this thread before the save loop, so no save runs before the merged record is
  // in place.
  if (reading_) finish_reading();
  std::unique_lock lock(mutex_);
  for (;;) {
    save_wanted_changed_.wait(lock, [this] { return save_wanted_ || stopping_; });
    if (!save_wanted_) return;
    save_wanted_ = false;
    if (!file_.key) {
      // Making a key may wait on the keyring's prompt, so the lock is let go; saved_ is read only
      // after relocking, so changes made meanwhile are saved with the new key.
      lock.unlock();
      auto made = keys_->make();
      lock.lock();
      if (!made) {  // the next change asks again
        std::fprintf(stderr, "vask: could not save the account: could not protect the data\n");
        continue;
      }
      file_.key = std::move(*made);
    }
    save_account(*this, saved_);
  }
}

void AccountStore::finish_reading() {
  LoadedAccount loaded = load_account_files(data_dir, *keys_);
  std::function<void()> listener;
  {
    std::lock_guard lock(mutex_);
    Saved merged = std::move(saved_);  // what changed meanwhile is newer than the saved record
    merge_earlier_record(merged, loaded.record);
    saved_ = std::move(merged);
    file_ = std::move(loaded.file);
    awaiting_key_ = loaded.awaiting_key;
    reading_ = false;
    if (save_wanted_ || !file_.merged.empty()) {
      // Cleared before save_account, which may set it again through save_later when there is still
      // no key, so run sees the new request.
      save_wanted_ = false;
      save_account(*this, saved_);
    }
    listener = std::move(on_read_);
  }
  if (listener) listener();
}

bool save_account(AccountStore& store, const Saved& record) {
  // A deferred save returns false, just as a failed write does.
  if (store.reading_saved_record() || !store.file().key) {
    store.save_later();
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
  auto store = std::make_shared<AccountStore>(data_dir, std::move(*client), std::move(keys), Saved{});
  store->read_saved_record_later();
  return store;
}

}  // namespace vellora::account
