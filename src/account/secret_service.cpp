// The Secret Service through libsecret, opened when the account is first read. Its synchronous calls
// run their own main context; the Secret Service may ask the user to unlock the keyring.
#include <libsecret/secret.h>

#include "account/account_protection.hpp"
#include "common/runtime_library.hpp"

namespace vellora::account {
namespace {

struct SecretApi {
  decltype(&secret_password_lookup_sync) lookup = nullptr;
  decltype(&secret_password_store_sync) store = nullptr;
  decltype(&secret_password_free) free_password = nullptr;
  decltype(&g_error_free) free_error = nullptr;  // glib, reached through libsecret's own dependencies
};

const Expected<SecretApi>& secret_api() {
  static const Expected<SecretApi> api =
      RuntimeLibrary::load<SecretApi>("libsecret-1.so.0", [](RuntimeLibrary& library, SecretApi& table) {
        library.bind(table.lookup, "secret_password_lookup_sync");
        library.bind(table.store, "secret_password_store_sync");
        library.bind(table.free_password, "secret_password_free");
        library.bind(table.free_error, "g_error_free");
      });
  return api;
}

const SecretSchema kSchema = {
    "app.vellora.desktop.AccountKey",
    SECRET_SCHEMA_NONE,
    {{"application", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"folder", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, {}}},
    0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

constexpr const char* kApplication = "app.vellora.desktop";

class LibsecretBackend final : public SecretBackend {
 public:
  explicit LibsecretBackend(std::string folder) : folder_(std::move(folder)) {}

  Lookup lookup() override {
    const auto& api = secret_api();
    if (!api) return {};
    GError* error = nullptr;
    gchar* secret = api->lookup(&kSchema, nullptr, &error, "application", kApplication, "folder", folder_.c_str(),
                                nullptr);
    if (error) {
      api->free_error(error);
      return {};
    }
    Lookup found{true, std::nullopt};
    if (secret) {
      found.secret = std::string(secret);
      api->free_password(secret);
    }
    return found;
  }

  bool store(const std::string& secret) override {
    const auto& api = secret_api();
    if (!api) return false;
    GError* error = nullptr;
    const gboolean stored = api->store(&kSchema, SECRET_COLLECTION_DEFAULT, "Vellora account key", secret.c_str(),
                                       nullptr, &error, "application", kApplication, "folder", folder_.c_str(), nullptr);
    if (error) api->free_error(error);
    return stored && !error;
  }

 private:
  std::string folder_;
};

}  // namespace

std::unique_ptr<SecretBackend> make_libsecret_backend(const std::filesystem::path& data_folder) {
  return std::make_unique<LibsecretBackend>(data_folder.string());
}

}  // namespace vellora::account
