#pragma once
// The account store: the data folder, the online services' shared HTTP client and the account record
// behind its one lock. One per process, built at start and kept until the process ends.
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "account/account_file.hpp"
#include "account/account_protection.hpp"
#include "account/account_record.hpp"
#include "account/http_client.hpp"

namespace vellora::account {

class AccountStore {
 public:
  AccountStore(std::filesystem::path data_dir, std::shared_ptr<HttpClient> client, std::unique_ptr<KeySource> keys,
               Saved saved, AccountFile file = {}, bool awaiting_key = false)
      : data_dir(std::move(data_dir)),
        client(std::move(client)),
        awaiting_key(awaiting_key),
        keys_(std::move(keys)),
        saved_(std::move(saved)),
        file_(std::move(file)) {}
  // A key asked for is made, and the record saved with it, before the store goes.
  ~AccountStore();

  const std::filesystem::path data_dir;
  const std::shared_ptr<HttpClient> client;
  // A saved record was kept unopened at start because its key could not be had (no keyring, a locked
  // one): what it holds is missing until a start that has the key.
  const bool awaiting_key;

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

  // Asks for the record's first key. Making one may wait for the keyring's unlock prompt, for as long
  // as the user takes, so it is made on a thread of the store's own without the record's lock; once
  // it is there, the record is saved with every change made meanwhile. Call with the lock held.
  void make_key_later();

 private:
  void run_key_maker();

  const std::unique_ptr<KeySource> keys_;
  std::mutex mutex_;
  Saved saved_;
  AccountFile file_;
  std::condition_variable key_wanted_changed_;  // with mutex_
  bool key_wanted_ = false;
  bool stopping_ = false;
  std::thread key_maker_;  // started by the first make_key_later
};

// Seals the whole record and writes "account.bin" atomically (owner-only). Call with the record's
// lock held. A record without a key yet is saved once its key is made (make_key_later), so no caller
// waits for the keyring here. A failure is one line on standard error; the record in memory stays as
// it is. True when the file was written now.
bool save_account(AccountStore& store, const Saved& record);

// Reads the record (with the set-aside records that open now) and builds the store with a new HTTP
// client. A record that took in set-aside ones is saved at once; then those are removed.
Expected<std::shared_ptr<AccountStore>> open_account_store(const std::filesystem::path& data_dir,
                                                           HttpClientSettings http, std::unique_ptr<KeySource> keys);

}  // namespace vellora::account
