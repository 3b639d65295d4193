#include "account/account_store.hpp"

#include <cstdio>
#include <fstream>

#include "common/atomic_file.hpp"

namespace vellora::account {
namespace {

// Far above any real record (200 imported characters and a library); a larger file is not ours.
constexpr std::uintmax_t kMaxAccountFileBytes = 16u << 20;

Expected<std::string> read_small_file(const std::filesystem::path& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  if (error || size > kMaxAccountFileBytes) return fail("unreadable");
  std::ifstream in(path, std::ios::binary);
  std::string bytes(size, '\0');
  if (!in.read(bytes.data(), static_cast<std::streamsize>(size))) return fail("unreadable");
  return bytes;
}

}  // namespace

Saved load_saved_account(const std::filesystem::path& data_dir, KeySource& keys) {
  auto sealed = read_small_file(data_dir / "account.bin");
  if (!sealed) return {};
  auto plain = protect_account_data(keys, *sealed, false);
  if (!plain) return {};
  auto record = parse_account_record(*plain);
  return record ? std::move(*record) : Saved{};
}

void save_account(AccountStore& store, const Saved& record) {
  auto sealed = protect_account_data(store.keys(), account_record_json(record), true);
  Expected<void> written = sealed ? write_file_atomic(store.data_dir / "account.bin", *sealed, 0600)
                                  : Expected<void>(fail(sealed.error()));
  if (!written) std::fprintf(stderr, "vask: could not save the account: %s\n", written.error().c_str());
}

Expected<std::shared_ptr<AccountStore>> open_account_store(const std::filesystem::path& data_dir,
                                                           HttpClientSettings http, std::unique_ptr<KeySource> keys) {
  auto client = make_http_client(std::move(http));
  if (!client) return fail(client.error());
  Saved saved = load_saved_account(data_dir, *keys);
  return std::make_shared<AccountStore>(data_dir, std::move(*client), std::move(keys), std::move(saved));
}

}  // namespace vellora::account
