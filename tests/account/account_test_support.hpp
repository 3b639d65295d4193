#pragma once
// Test support for the online services: a temporary data folder, a fixed key, an account store whose
// client trusts the test CA, the fake maker's service (tests/fakes/maker_service.py) on loopback, and
// a recorder for the events the commands emit.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "account/account_store.hpp"
#include "account/service_client.hpp"
#include "chat/chat_test_support.hpp"
#include "common/token.hpp"
#include "test_files.hpp"

namespace vellora::account::testing {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

struct TempFolder : vellora::testing::TempFolder {
  TempFolder() : vellora::testing::TempFolder("vellora-account") {}
};
using vellora::testing::read_file;
using vellora::testing::write_file;

inline Saved record_with(std::string email, std::string session) {
  Saved saved;
  saved.email = std::move(email);
  saved.session = std::move(session);
  return saved;
}

// One key for every read and write, as a Secret Service that always answers would give.
class FixedKeySource : public KeySource {
 public:
  explicit FixedKeySource(unsigned char fill = 7) {
    key_.key.fill(fill);
    key_.id = hex_lower(std::span(key_.key).first(8));
  }
  std::optional<SecretKey> find(const std::string& id) override {
    return id == key_.id ? std::optional(key_.key) : std::nullopt;
  }
  std::vector<SecretKey> legacy_keys() override { return {key_.key}; }
  Expected<NamedKey> make() override { return key_; }

 private:
  NamedKey key_;
};

// A Secret Service that may be switched off, stay locked, or show an unlock prompt that nobody
// answers until the test does. Entries by key id; "" holds one that an earlier version stored under a
// data folder's path. Change the state while no store is using it, or through answer_prompt().
class FakeSecrets : public SecretBackend {
 public:
  struct State {
    bool answers = true;
    bool locked = false;  // every entry is there but stays locked when asked to unlock
    bool refuses_to_store = false;
    bool prompt_open = false;  // lookups wait, as for an unlock prompt left unanswered
    std::map<std::string, std::string> entries;
    int lookups = 0;
    int stores = 0;
    std::mutex mutex;
    std::condition_variable prompt_answered;

    // The user answers the unlock prompt (and unlocks the keyring).
    void answer_prompt() {
      {
        std::lock_guard lock(mutex);
        prompt_open = false;
      }
      prompt_answered.notify_all();
    }
    bool prompt_waiting() {
      std::lock_guard lock(mutex);
      return prompt_open && waiting > 0;
    }
    int waiting = 0;  // lookups waiting for the prompt's answer
  };
  explicit FakeSecrets(std::shared_ptr<State> state) : state_(std::move(state)) {}
  Lookup lookup(const std::string& id) override {
    std::unique_lock lock(state_->mutex);
    ++state_->lookups;
    ++state_->waiting;
    state_->prompt_answered.wait(lock, [this] { return !state_->prompt_open; });
    --state_->waiting;
    if (!state_->answers) return {};
    Lookup found{true, false, {}};
    for (const auto& [entry_id, secret] : state_->entries) {
      if (!id.empty() && entry_id != id) continue;
      if (state_->locked)
        found.locked = true;
      else
        found.secrets.push_back(secret);
    }
    return found;
  }
  bool store(const std::string& id, const std::string& secret) override {
    std::lock_guard lock(state_->mutex);
    if (!state_->answers || state_->locked || state_->refuses_to_store) return false;
    state_->entries[id] = secret;
    ++state_->stores;
    return true;
  }

 private:
  std::shared_ptr<State> state_;
};

inline std::shared_ptr<AccountStore> make_store(const fs::path& data_dir, const std::string& ca_file = {},
                                                Saved saved = {}, HttpClientSettings http = {}) {
  http.ca_file = ca_file;
  auto client = make_http_client(http);
  if (!client) throw std::runtime_error(client.error());
  // As a store opened from a saved record: its key is known, so every save writes at once.
  auto keys = std::make_unique<FixedKeySource>();
  AccountFile file{*keys->make(), false};
  return std::make_shared<AccountStore>(data_dir, *client, std::move(keys), std::move(saved), std::move(file));
}

inline Saved saved_on_disk(const fs::path& data_dir) {
  FixedKeySource keys;
  return load_saved_account(data_dir, keys);
}

// The fake maker's service with a data set that the test may rewrite between steps.
class FakeService {
 public:
  explicit FakeService(const Json& data = Json::object())
      : ca_(chat::testing::test_ca()),
        data_path_(folder_.path / "data.json"),
        log_path_(folder_.path / "requests.log") {
    set(data);
    const auto script = chat::testing::source_dir().parent_path() / "fakes" / "maker_service.py";
    server_ = std::make_unique<chat::testing::FakeServer>(std::vector<std::string>{
        "/usr/bin/python3", script.string(), ca_.string(), data_path_.string(), "--log", log_path_.string()});
  }

  void set(const Json& data) {
    // Written whole and renamed, so the server never reads half a file.
    write_file(folder_.path / "data.tmp", data.dump());
    fs::rename(folder_.path / "data.tmp", data_path_);
  }
  const fs::path& folder() const { return folder_.path; }
  std::string base() const { return "https://127.0.0.1:" + server_->port(); }
  std::string ca_file() const { return (ca_ / "ca.pem").string(); }

  // Every request so far, as {"method", "path", "auth", "body"}; clear_requests() starts over.
  std::vector<Json> requests() const { return entries(true); }
  // What streamed bodies sent, as {"path", "sent"}.
  std::vector<Json> streamed() const { return entries(false); }
  std::vector<std::string> paths() const {
    std::vector<std::string> out;
    for (const auto& request : requests()) out.push_back(request["method"].get<std::string>() + " " + request["path"].get<std::string>());
    return out;
  }
  void clear_requests() const { std::ofstream(log_path_, std::ios::trunc); }

 private:
  std::vector<Json> entries(bool requests) const {
    std::vector<Json> out;
    std::istringstream lines(read_file(log_path_));
    for (std::string line; std::getline(lines, line);) {
      if (line.empty()) continue;
      Json entry = Json::parse(line);
      if (entry.contains("method") == requests) out.push_back(std::move(entry));
    }
    return out;
  }

 private:
  TempFolder folder_;
  fs::path ca_;
  fs::path data_path_;
  fs::path log_path_;
  std::unique_ptr<chat::testing::FakeServer> server_;
};

// The events a command emitted, in order.
class Emitted {
 public:
  std::function<void(std::string_view, std::string)> sink() {
    return [this](std::string_view event, std::string payload) {
      std::lock_guard lock(mutex_);
      events_.push_back({std::string(event), std::move(payload)});
    };
  }
  std::vector<std::pair<std::string, std::string>> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, std::string>> events_;
};

}  // namespace vellora::account::testing
