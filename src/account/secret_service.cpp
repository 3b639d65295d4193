// The Secret Service through libsecret, opened when the account is first read. Its synchronous calls
// run their own main context. A locked keyring is asked to unlock the way desktop programs do: the
// keyring shows its own prompt, and the call waits for the user's answer.
#include <libsecret/secret.h>

#include "account/account_protection.hpp"
#include "common/runtime_library.hpp"

namespace vellora::account {
namespace {

struct SecretApi {
  decltype(&secret_service_get_sync) get_service = nullptr;
  decltype(&secret_attributes_build) build_attributes = nullptr;
  decltype(&secret_service_search_sync) search = nullptr;
  decltype(&secret_item_get_locked) item_locked = nullptr;
  decltype(&secret_item_get_secret) item_secret = nullptr;
  decltype(&secret_value_get_text) value_text = nullptr;
  decltype(&secret_value_unref) free_value = nullptr;
  decltype(&secret_collection_for_alias_sync) collection_for_alias = nullptr;
  decltype(&secret_collection_get_locked) collection_locked = nullptr;
  decltype(&secret_service_unlock_sync) unlock = nullptr;
  decltype(&secret_password_store_sync) store = nullptr;
  // glib, reached through libsecret's own dependencies
  decltype(&g_error_free) free_error = nullptr;
  decltype(&g_object_unref) unref = nullptr;
  decltype(&g_list_free_full) free_list = nullptr;
  decltype(&g_hash_table_unref) free_table = nullptr;
};

const Expected<SecretApi>& secret_api() {
  static const Expected<SecretApi> api =
      RuntimeLibrary::load<SecretApi>("libsecret-1.so.0", [](RuntimeLibrary& library, SecretApi& table) {
        library.bind(table.get_service, "secret_service_get_sync");
        library.bind(table.build_attributes, "secret_attributes_build");
        library.bind(table.search, "secret_service_search_sync");
        library.bind(table.item_locked, "secret_item_get_locked");
        library.bind(table.item_secret, "secret_item_get_secret");
        library.bind(table.value_text, "secret_value_get_text");
        library.bind(table.free_value, "secret_value_unref");
        library.bind(table.collection_for_alias, "secret_collection_for_alias_sync");
        library.bind(table.collection_locked, "secret_collection_get_locked");
        library.bind(table.unlock, "secret_service_unlock_sync");
        library.bind(table.store, "secret_password_store_sync");
        library.bind(table.free_error, "g_error_free");
        library.bind(table.unref, "g_object_unref");
        library.bind(table.free_list, "g_list_free_full");
        library.bind(table.free_table, "g_hash_table_unref");
      });
  return api;
}

// Entries stored by key id ("key"); earlier versions stored one by the data folder's path ("folder").
const SecretSchema kSchema = {
    "app.vellora.desktop.AccountKey",
    SECRET_SCHEMA_NONE,
    {{"application", SECRET_SCHEMA_ATTRIBUTE_STRING},
     {"folder", SECRET_SCHEMA_ATTRIBUTE_STRING},
     {"key", SECRET_SCHEMA_ATTRIBUTE_STRING},
     {nullptr, {}}},
    0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

constexpr const char* kApplication = "app.vellora.desktop";

// Owns one reference of a GObject (or another libsecret value) until the scope ends.
template <class T>
class Owned {
 public:
  Owned(T* value, void (*release)(T*)) : value_(value), release_(release) {}
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  ~Owned() {
    if (value_) release_(value_);
  }
  T* get() const { return value_; }
  explicit operator bool() const { return value_ != nullptr; }

 private:
  T* value_;
  void (*release_)(T*);
};

class LibsecretBackend final : public SecretBackend {
 public:
  Lookup lookup(const std::string& id) override {
    const auto& api = secret_api();
    if (!api) return {};
    auto service = connect(*api);
    if (!service) return {};
    // Earlier versions bound their entry to the folder's path; every entry of the application is
    // tried for their files, so one moved with its folder still opens.
    Owned<GHashTable> attributes(
        id.empty() ? api->build_attributes(&kSchema, "application", kApplication, nullptr)
                   : api->build_attributes(&kSchema, "application", kApplication, "key", id.c_str(), nullptr),
        api->free_table);
    // Unlocking a locked item lets the keyring prompt; loading the secrets reads them in the same call.
    int flags = SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS;
    if (id.empty()) flags |= SECRET_SEARCH_ALL;
    GError* error = nullptr;
    GList* items = api->search(service.get(), &kSchema, attributes.get(), static_cast<SecretSearchFlags>(flags),
                               nullptr, &error);
    if (error) {  // the service went away or refused: nothing answered
      api->free_error(error);
      return {};
    }
    Lookup found{true, false, {}};
    for (GList* entry = items; entry; entry = entry->next) {
      auto* item = static_cast<SecretItem*>(entry->data);
      if (SecretValue* value = api->item_secret(item)) {
        if (const gchar* text = api->value_text(value)) found.secrets.emplace_back(text);
        api->free_value(value);
      } else if (api->item_locked(item)) {
        found.locked = true;  // the unlock was declined or failed
      }
    }
    if (items) api->free_list(items, api->unref);
    return found;
  }

  bool store(const std::string& id, const std::string& secret) override {
    const auto& api = secret_api();
    if (!api) return false;
    auto service = connect(*api);
    if (!service) return false;
    unlock_default_collection(*api, service.get());
    GError* error = nullptr;
    const gboolean stored = api->store(&kSchema, SECRET_COLLECTION_DEFAULT, "Vellora account key", secret.c_str(),
                                       nullptr, &error, "application", kApplication, "key", id.c_str(), nullptr);
    if (error) api->free_error(error);
    return stored && !error;
  }

 private:
  static Owned<SecretService> connect(const SecretApi& api) {
    GError* error = nullptr;
    SecretService* service = api.get_service(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    if (error) {
      api.free_error(error);
      if (service) api.unref(service);
      service = nullptr;
    }
    return Owned<SecretService>(service, [](SecretService* s) { secret_api()->unref(s); });
  }

  // A locked default keyring (as after an automatic login) is asked to unlock before a key goes in.
  static void unlock_default_collection(const SecretApi& api, SecretService* service) {
    GError* error = nullptr;
    Owned<SecretCollection> collection(
        api.collection_for_alias(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error),
        [](SecretCollection* c) { secret_api()->unref(c); });
    if (error) api.free_error(error);
    if (!collection || !api.collection_locked(collection.get())) return;
    GList objects{collection.get(), nullptr, nullptr};
    error = nullptr;
    api.unlock(service, &objects, nullptr, nullptr, &error);
    if (error) api.free_error(error);
  }
};

}  // namespace

std::unique_ptr<SecretBackend> make_libsecret_backend() { return std::make_unique<LibsecretBackend>(); }

}  // namespace vellora::account
