#pragma once
// The account store: the data folder, the online services' shared HTTP client and the account record
// behind its one lock. One per process, built at start and kept until the process ends.
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "account/account_file.hpp"
#include "account/account_protection.hpp"
#include "account/account_record.hpp"
#include "account/http_client.hpp"

namespace vellora::account {

class AccountStore {
 public:
  // A store over a record already in hand (nothing to read).
  AccountStore(std::filesystem::path data_dir, std::shared_ptr<HttpClient> client, std::unique_ptr<KeySource> keys,
               Saved saved, AccountFile file = {})
      : data_dir(std::move(data_dir)),
        client(std::move(client)),
        keys_(std::move(keys)),
        saved_(std::move(saved)),
        file_(std::move(file)) {}
  // A key asked for is made, and the record saved with it, before the store goes. A store still
  // reading its saved record waits for that too (the keyring's prompt must have been answered).
  ~AccountStore();

  const std::filesystem::path data_dir;
  const std::shared_ptr<HttpClient> client;

  // Reads the saved record (with the set-aside records) on the store's own thread: its key may wait
  // for the keyring's unlock prompt for as long as the user takes. Meanwhile the record in memory
  // holds only what changed since, and nothing is saved; once read, the saved record is merged in
  // (what changed meanwhile wins where both hold something) and saved when that is needed.
  void read_saved_record_later();
  // True while the saved record is being read.
  bool reading_saved_record() const { return reading_.load(); }
  // A saved record was kept unopened because its key could not be had (no keyring, a locked one
  // declined): what it holds is missing until a start that has the key.
  bool awaiting_key() const { return awaiting_key_.load(); }
  // Once read, whether every saved record that can ever open did (a damaged one never will): then every
  // imported character on disk is in the record, and a character file without an entry is the leftover
  // of an import that never finished.
  bool holds_every_saved_record() const { return !reading_.load() && !awaiting_key_.load(); }
  // Calls `listener` once the saved record has been read: at once, here, when it has been already;
  // otherwise on the store's thread, with no lock held. One listener; a later one replaces it.
  void when_saved_record_read(std::function<void()> listener);

  // Runs `function` on the record under its lock. Never wait for the network or another thread in it;
  // every change is followed by save_account before the lock is let go.
  template <class F>
  decltype(auto) with_saved(F&& function) {
    std::lock_guard lock(mutex_);
    return std::forward<F>(function)(saved_);
  }

  KeySource& keys() { return *keys_; }
  // The state of "account.bin" itself; only save_account touches it, under the record's lock.
  AccountFile& file() { return file_; }

  // Asks for the record to be saved by the store's thread: once the saved record has been read, and
  // with its first key, which making may wait for the keyring's unlock prompt for as long as the user
  // takes (so it is made without the record's lock); the record is saved with every change made
  // meanwhile. Call with the lock held.
  void save_later();

 private:
  bool start_thread();  // with the lock held
  void run();
  void finish_reading();

  const std::unique_ptr<KeySource> keys_;
  mutable std::mutex mutex_;
  Saved saved_;
  AccountFile file_;
  std::atomic<bool> reading_{false};
  std::atomic<bool> awaiting_key_{false};
  std::function<void()> on_read_;         // with mutex_
  std::condition_variable save_wanted_changed_;  // with mutex_
  bool save_wanted_ = false;
  bool stopping_ = false;
  std::thread thread_;  // started by read_saved_record_later or the first save_later
};

// Seals the whole record and writes "account.bin" atomically (owner-only). Call with the record's
// lock held. A record whose saved one is still being read, or without a key yet, is saved later by
// the store's thread (save_later), so no caller waits for the keyring here. A failure is one line on
// standard error; the record in memory stays as it is. True when the file was written now.
bool save_account(AccountStore& store, const Saved& record);

// Builds the store with a new HTTP client and starts reading the saved record (with the set-aside
// records that open now) on the store's thread; returns without waiting for it. A record that took
// in set-aside ones is saved once read; then those are removed.
Expected<std::shared_ptr<AccountStore>> open_account_store(const std::filesystem::path& data_dir,
                                                           HttpClientSettings http, std::unique_ptr<KeySource> keys);

}  // namespace vellora::account
