#include "library/character_library.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "account/library_sync.hpp"
#include "common/atomic_file.hpp"
#include "common/read_file.hpp"
#include "library/leftover_files.hpp"
#include "live/sanitize_text.hpp"
#include "mcp/form_query.hpp"

namespace vellora::library {
namespace {

namespace fs = std::filesystem;

constexpr const char* kNotACharacter = "That file is not a character package or a VRM model.";
constexpr const char* kStoreId = "A character from the store already uses that id.";
constexpr const char* kTooMany = "Remove an imported character before adding another.";
constexpr std::size_t kMaxNameChars = 60;

std::optional<std::string_view> printable_ascii(std::optional<std::string_view> header) {
  if (!header) return std::nullopt;
  for (char c : *header)
    if (!((c >= 0x20 && c <= 0x7e) || c == '\t')) return std::nullopt;
  return header;
}

// No stored character is larger than an imported 3D model; a larger file is not one of ours.
Expected<std::string> read_whole_file(const fs::path& path) {
  auto bytes = read_file_at_most(path, kMaxModelBytes + 1);
  if (!bytes || bytes->size() > kMaxModelBytes) return fail("unreadable");
  return bytes;
}

// Why `id` may not be stored now, if it may not.
std::optional<const char*> refusal(const account::Saved& saved, const std::string& id) {
  for (const auto& [product, model] : saved.models)
    if (model.package_id == id) return kStoreId;
  if (saved.imported.size() >= kMaxImportedCharacters && !saved.imported.count(id)) return kTooMany;
  return std::nullopt;
}

void remove_quietly(const fs::path& path) {
  std::error_code ignored;
  fs::remove(path, ignored);
}

// The body's first bytes, its size, and how to write it into an open file, wherever it waits.
struct Body {
  const ImportRequest& request;

  std::uint64_t size() const { return request.body_file ? request.body_file->size : request.body.size(); }
  std::string head() const {
    if (!request.body_file) return std::string(request.body.substr(0, 4));
    char bytes[4];
    const ssize_t n = ::pread(request.body_file->fd, bytes, sizeof bytes, 0);
    return n > 0 ? std::string(bytes, static_cast<std::size_t>(n)) : std::string();
  }
  Expected<void> write_to(int out) const {
    if (!request.body_file) return write_all(out, request.body);
    std::string buffer(1 << 20, '\0');
    for (std::uint64_t offset = 0; offset < request.body_file->size;) {
      const ssize_t n = ::pread(request.body_file->fd, buffer.data(), buffer.size(), static_cast<off_t>(offset));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return fail(n < 0 ? std::strerror(errno) : "the file ended early");
      if (auto written = write_all(out, std::string_view(buffer.data(), static_cast<std::size_t>(n))); !written)
        return written;
      offset += static_cast<std::uint64_t>(n);
    }
    return {};
  }
};

}  // namespace

bool is_valid_character_id(std::string_view id) { return account::is_valid_model_id(id); }

std::optional<std::string> sniff_character_kind(std::string_view body) {
  if (body.size() >= 2 && body.substr(0, 2) == "PK") return "2d";
  if (body.size() >= 4 && body.substr(0, 4) == "glTF") return "3d";
  return std::nullopt;
}

fs::path imported_character_path(const fs::path& data_dir, std::string_view id) {
  return data_dir / "characters" / (std::string(id) + ".vask");
}

std::string decode_name_header(std::optional<std::string_view> header) {
  auto text = printable_ascii(header);
  if (!text) return {};
  return mcp::form_decode(text->substr(0, text->find('&')));
}

Json list_characters(account::AccountStore& store) {
  auto kind = [](const std::string& stored) { return stored == "3d" ? "3d" : "2d"; };
  return store.with_saved([&](const account::Saved& saved) {
    Json list = Json::array();
    for (const auto& [id, character] : saved.imported)
      list.push_back({{"id", id}, {"name", character.name}, {"source", "installed"}, {"kind", kind(character.kind)}});
    for (const auto& [product, model] : saved.models)
      list.push_back({{"id", model.package_id}, {"name", model.title}, {"source", "store"}, {"kind", kind(model.kind)},
                      {"product", product}});
    return list;
  });
}

Expected<std::string> read_character(account::AccountStore& store, const std::string& id) {
  if (!is_valid_character_id(id)) return fail("not-ours");
  // The flag is read under the same lock as the lookup: a record merged in between would leave both
  // answering "not here".
  auto [imported, product, reading] = store.with_saved([&](const account::Saved& saved) {
    std::optional<std::string> library;
    for (const auto& [key, model] : saved.models) {
      if (model.package_id == id) {
        library = key;
        break;
      }
    }
    return std::tuple(saved.imported.count(id) > 0, library, store.reading_saved_record());
  });
  if (product) {
    auto bytes = read_whole_file(account::model_file_path(store.data_dir, *product));
    if (!bytes) return fail("This character needs to be downloaded again.");
    return bytes;
  }
  if (imported) {
    auto bytes = read_whole_file(imported_character_path(store.data_dir, id));
    if (!bytes) return fail("This character's file is missing.");
    return bytes;
  }
  // While the saved record is read (its key waits for the keyring), the chosen character may be one
  // of its imported ones: the stage shows it from its file rather than putting another in its place.
  if (reading)
    if (auto bytes = read_whole_file(imported_character_path(store.data_dir, id))) return bytes;
  return fail("not-ours");
}

Expected<void> import_character(account::AccountStore& store, const ImportRequest& request,
                                const account::EmitAll& emit) {
  if (!request.raw) return fail(kNotACharacter);
  const Body body{request};
  const std::string name = decode_name_header(request.name_header);
  const std::string id(printable_ascii(request.id_header).value_or(""));
  const auto kind = sniff_character_kind(body.head());
  if (!kind || !is_valid_character_id(id)) return fail(kNotACharacter);
  if (body.size() > (*kind == "2d" ? kMaxPackageBytes : kMaxModelBytes)) return fail("That file is too large.");

  // Refuse early what would be refused anyway, before writing the file.
  if (auto refused = store.with_saved([&](const account::Saved& saved) { return refusal(saved, id); }))
    return fail(*refused);
  const fs::path staged = staging_path(store.data_dir);
  if (auto written = write_file_atomic_with(staged, [&body](int fd) { return body.write_to(fd); }); !written) {
    remove_quietly(staged);
    return fail("Could not save the character: " + written.error());
  }

  auto stored = store.with_saved([&](account::Saved& saved) -> Expected<void> {
    if (auto refused = refusal(saved, id)) return fail(*refused);
    std::error_code error;
    fs::rename(staged, imported_character_path(store.data_dir, id), error);
    if (error) return fail("Could not save the character: " + error.message());
    sync_folder(staged.parent_path());
    saved.imported[id] = account::Imported{live::sanitize_text(name, kMaxNameChars), *kind};
    account::save_account(store, saved);
    return {};
  });
  if (!stored) {
    remove_quietly(staged);
    return stored;
  }
  account::emit_account(store, emit);
  return {};
}

void take_in_unrecorded_characters(account::AccountStore& store) {
  if (!store.holds_every_saved_record()) return;
  // Under the record's lock: an import moves its file into place and records it under the same lock.
  store.with_saved([&store](account::Saved& saved) {
    bool taken = false;
    std::error_code error;
    for (fs::directory_iterator it(store.data_dir / "characters", error), end; !error && it != end; it.increment(error)) {
      const std::string file = it->path().filename().string();
      if (!file.ends_with(".vask")) continue;
      const std::string id = file.substr(0, file.size() - 5);
      if (!is_valid_character_id(id) || saved.imported.count(id) || refusal(saved, id)) continue;
      auto head = read_file_at_most(it->path(), 4, Links::refuse);
      const auto kind = head ? sniff_character_kind(*head) : std::nullopt;
      if (!kind) continue;  // no import wrote it: not ours
      saved.imported[id] = account::Imported{live::sanitize_text(id, kMaxNameChars), *kind};
      taken = true;
      std::fprintf(stderr, "vask: characters/%s is listed again, under its id: its import ended before it was recorded\n",
                   file.c_str());
    }
    if (taken) account::save_account(store, saved);
  });
}

Expected<void> remove_character(account::AccountStore& store, const std::string& id, const account::EmitAll& emit) {
  // Only stored ids can match, and only valid ids are ever stored; the rule is checked again anyway
  // before the id becomes part of a path.
  const bool removed = is_valid_character_id(id) && store.with_saved([&](account::Saved& saved) {
    if (!saved.imported.erase(id)) return false;
    remove_quietly(imported_character_path(store.data_dir, id));
    account::save_account(store, saved);
    return true;
  });
  if (!removed) return fail("Only imported characters can be removed here.");
  account::emit_account(store, emit);
  return {};
}

}  // namespace vellora::library
