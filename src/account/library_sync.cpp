#include "account/library_sync.hpp"

#include <optional>
#include <set>

#include "common/atomic_file.hpp"
#include "live/utf8.hpp"

namespace vellora::account {
namespace {

constexpr const char* kRefusedModel = "The server sent a model this app cannot accept.";
constexpr std::size_t kMaxTitleChars = 60;

struct LibraryItem {
  std::string id;
  std::string version;
  std::string title;
};

std::optional<LibraryItem> library_item(const Json& item) {
  if (!item.is_object()) return std::nullopt;
  auto id = item.find("id");
  auto version = item.find("version");
  if (id == item.end() || version == item.end() || !id->is_string() || !version->is_string()) return std::nullopt;
  if (!is_valid_model_id(id->get<std::string>())) return std::nullopt;
  auto title = item.find("title");
  return LibraryItem{id->get<std::string>(), version->get<std::string>(),
                     title != item.end() && title->is_string() ? title->get<std::string>() : id->get<std::string>()};
}

std::string first_chars(std::string_view text, std::size_t count) {
  std::size_t pos = 0;
  for (std::size_t kept = 0; pos < text.size() && kept < count; ++kept) live::utf8::next(text, pos);
  return std::string(text.substr(0, pos));
}

// Visible ASCII and tabs only; anything else counts as no header.
std::string package_header(const HttpResponse& response) {
  std::string value = response.header("x-vask-package").value_or("");
  for (char c : value)
    if (!((c >= 0x20 && c <= 0x7e) || c == '\t')) return {};
  return value;
}

std::string kind_of(std::string_view body) {
  if (body.size() >= 2 && body.substr(0, 2) == "PK") return "2d";
  if (body.size() >= 4 && body.substr(0, 4) == "glTF") return "3d";
  return "2d";
}

// Downloads one model and records it.
Expected<void> download(AccountStore& store, std::string_view base, const LibraryItem& item) {
  ServiceCall call{HttpMethod::Get, "/v1/library/" + item.id + "/download", std::nullopt, true, kMaxModelBytes,
                   TimeLimit::Inactivity};
  auto response = service_request(store, base, call);
  if (!response) return fail(response.error());
  const std::string package_id = package_header(*response);
  if (response->body_state == BodyState::Interrupted) return fail("A download was interrupted. Try again.");
  if (response->body_state == BodyState::TooLarge || !is_valid_model_id(package_id)) return fail(kRefusedModel);

  const std::string kind = kind_of(response->body);
  if (auto written = write_file_atomic(model_file_path(store.data_dir, item.id), response->body); !written)
    return fail("Could not save the model: " + written.error());
  OwnedModel model{first_chars(item.title, kMaxTitleChars), item.version, package_id, kind};
  store.with_saved([&](Saved& saved) {
    saved.models[item.id] = std::move(model);
    save_account(store, saved);
  });
  return {};
}

void remove_unlisted(AccountStore& store, const std::set<std::string>& seen) {
  store.with_saved([&](Saved& saved) {
    bool removed = false;
    for (auto it = saved.models.begin(); it != saved.models.end();) {
      if (seen.count(it->first)) {
        ++it;
        continue;
      }
      std::error_code ignored;
      std::filesystem::remove(model_file_path(store.data_dir, it->first), ignored);
      it = saved.models.erase(it);
      removed = true;
    }
    if (removed) save_account(store, saved);
  });
}

}  // namespace

std::filesystem::path model_file_path(const std::filesystem::path& data_dir, std::string_view id) {
  return data_dir / "models" / (std::string(id) + ".vaskx");
}

Expected<int> sync_library(AccountStore& store, std::string_view base) {
  auto library = decode_reply(store, base, ServiceCall{HttpMethod::Get, "/v1/library", std::nullopt, true});
  if (!library) return fail(library.error());
  const Json* models = nullptr;
  if (library->is_object())
    if (auto found = library->find("models"); found != library->end() && found->is_array()) models = &*found;

  static const Json kNoModels = Json::array();
  std::set<std::string> seen;
  int downloaded = 0;
  for (const Json& entry : models ? *models : kNoModels) {
    auto item = library_item(entry);
    if (!item) continue;
    seen.insert(item->id);
    auto stored = store.with_saved([&](const Saved& saved) -> std::optional<std::string> {
      auto found = saved.models.find(item->id);
      if (found == saved.models.end()) return std::nullopt;
      return found->second.version;
    });
    std::error_code error;
    if (stored == item->version && std::filesystem::exists(model_file_path(store.data_dir, item->id), error)) continue;
    if (auto done = download(store, base, *item); !done) return fail(done.error());
    ++downloaded;
  }
  remove_unlisted(store, seen);
  return downloaded;
}

}  // namespace vellora::account
