/*
 * Mirrors the account's online library into the models folder. sync_library fetches the list with
 * the caller's session and compares each valid entry with the record's version and with the file
 * on disk. It downloads whatever is missing or changed, and then remove_unlisted drops the
 * recorded models that the list no longer names. Every touch of the record goes through
 * store.with_saved and first checks, through Owner, that the session is still the saved one.
 * Downloads are staged to a temporary file outside the lock and renamed into place inside it.
 */
#include "account/library_sync.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <set>

#include "common/atomic_file.hpp"
#include "common/token.hpp"
#include "live/utf8.hpp"

namespace vellora::account {
namespace {

constexpr const char* kRefusedModel = "The server sent a model this app cannot accept.";
constexpr const char* kSuperseded = "The sign-in changed while the library was syncing.";
constexpr std::size_t kMaxTitleChars = 60;

struct LibraryItem {
  std::string id;
  std::string version;
  std::string title;
};

// An entry needs a string id and a string version, and the id must pass is_valid_model_id; a
// missing or non-string title falls back to the id. Rejected entries are also left out of seen, so
// a recorded model whose entry fails here gets removed.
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
  // Cuts after count steps of live::utf8::next, so the title cap is kMaxTitleChars such steps
  // rather than a number of bytes.
  for (std::size_t kept = 0; pos < text.size() && kept < count; ++kept) live::utf8::next(text, pos);
  return std::string(text.substr(0, pos));
}

void remove_quietly(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

// Visible ASCII and tabs only; anything else counts as no header.
std::string package_header(const HttpResponse& response) {
  std::string value = response.header("x-vask-package").value_or("");
  for (char c : value)
    if (!((c >= 0x20 && c <= 0x7e) || c == '\t')) return {};
  return value;
}

// Decided by the first bytes alone: "glTF" gives "3d", while "PK" and anything unknown give "2d".
std::string kind_of(std::string_view body) {
  if (body.size() >= 2 && body.substr(0, 2) == "PK") return "2d";
  if (body.size() >= 4 && body.substr(0, 4) == "glTF") return "3d";
  return "2d";
}

// The sign-in a sync works for. Every request carries its session, and the sync touches the record
// and the model files only while that session is still the saved one: after a sign-out or another
// sign-in it stops, and what it was downloading is dropped.
struct Owner {
  std::string session;

  bool current(const Saved& saved) const { return saved.session == session; }
};

// A downloaded body goes to a file of its own first ("models/<random>.tmp", which the next start
// removes should the program end here) and is moved into place only under the record's lock.
Expected<std::filesystem::path> stage_model(const std::filesystem::path& data_dir, std::string_view body) {
  std::filesystem::path staged = data_dir / "models" / (make_token_hex().substr(0, 16) + ".tmp");
  if (auto written = write_file_atomic(staged, body); !written) return fail(written.error());
  return staged;
}

// Downloads one model and records it.
Expected<void> download(AccountStore& store, std::string_view base, const Owner& owner, const LibraryItem& item) {
  ServiceCall call{HttpMethod::Get, "/v1/library/" + item.id + "/download", std::nullopt, true, kMaxModelBytes,
                   TimeLimit::Download, owner.session};
  auto response = service_request(store, base, call);
  if (!response) return fail(response.error());
  // The header is read before the body checks. A body that is too large and a package id that
  // fails is_valid_model_id are both reported as a refused model.
  const std::string package_id = package_header(*response);
  if (response->body_state == BodyState::Interrupted) return fail("A download was interrupted. Try again.");
  if (response->body_state == BodyState::TooLarge || !is_valid_model_id(package_id)) return fail(kRefusedModel);

  const std::string kind = kind_of(response->body);
  auto staged = stage_model(store.data_dir, response->body);
  if (!staged) return fail("Could not save the model: " + staged.error());
  OwnedModel model{first_chars(item.title, kMaxTitleChars), item.version, package_id, kind};
  auto recorded = store.with_saved([&](Saved& saved) -> Expected<void> {
    if (!owner.current(saved)) return fail(kSuperseded);
    const std::filesystem::path target = model_file_path(store.data_dir, item.id);
    // The owner is checked again inside the lock, so a sign-in that changed during the download
    // leaves the record and the target file untouched, and the staged file is deleted below. The
    // rename stays within the models folder and replaces any older file of the same id.
    if (::rename(staged->c_str(), target.c_str()) != 0)
      return fail("Could not save the model: " + std::string(std::strerror(errno)));
    sync_folder(target.parent_path());
    saved.models[item.id] = std::move(model);
    save_account(store, saved);
    return {};
  });
  if (!recorded) remove_quietly(*staged);
  return recorded;
}

Expected<void> remove_unlisted(AccountStore& store, const Owner& owner, const std::set<std::string>& seen) {
  return store.with_saved([&](Saved& saved) -> Expected<void> {
    if (!owner.current(saved)) return fail(kSuperseded);
    bool removed = false;
    for (auto it = saved.models.begin(); it != saved.models.end();) {
      if (seen.count(it->first)) {
        ++it;
        continue;
      }
      remove_quietly(model_file_path(store.data_dir, it->first));
      it = saved.models.erase(it);
      removed = true;
    }
    // The record is saved only when something was removed.
    if (removed) save_account(store, saved);
    return {};
  });
}

}  // namespace

std::filesystem::path model_file_path(const std::filesystem::path& data_dir, std::string_view id) {
  return data_dir / "models" / (std::string(id) + ".vaskx");
}

Expected<int> sync_library(AccountStore& store, std::string_view base, const std::string& session) {
  const Owner owner{session};
  ServiceCall list{HttpMethod::Get, "/v1/library", std::nullopt, true};
  list.session = session;
  auto library = decode_reply(store, base, list);
  if (!library) return fail(library.error());
  const Json* models = nullptr;
  // A reply that is not an object, or whose "models" is missing or not an array, is treated as an
  // empty list, and the removal step then drops every recorded model.
  if (library->is_object())
    if (auto found = library->find("models"); found != library->end() && found->is_array()) models = &*found;

  static const Json kNoModels = Json::array();
  std::set<std::string> seen;
  int downloaded = 0;
  for (const Json& entry : models ? *models : kNoModels) {
    auto item = library_item(entry);
    if (!item) continue;
    seen.insert(item->id);
    auto stored = store.with_saved([&](const Saved& saved) -> Expected<std::optional<std::string>> {
      if (!owner.current(saved)) return fail(kSuperseded);
      auto found = saved.models.find(item->id);
      if (found == saved.models.end()) return std::optional<std::string>();
      return std::optional(found->second.version);
    });
    // Any failure returns at once, before remove_unlisted runs, so a failed sync removes nothing.
    if (!stored) return fail(stored.error());
    std::error_code error;
    // An entry is skipped only when the record holds the same version and the file exists. No
    // record (nullopt) or an error from exists means a download.
    if (*stored == item->version && std::filesystem::exists(model_file_path(store.data_dir, item->id), error)) continue;
    if (auto done = download(store, base, owner, *item); !done) return fail(done.error());
    ++downloaded;
  }
  if (auto removed = remove_unlisted(store, owner, seen); !removed) return fail(removed.error());
  return downloaded;
}

}  // namespace vellora::account
