#pragma once
// The user's own characters: imported ones (files under "characters" plus an entry each in the
// account record) and library ones (downloaded models). The back end looks at no more of a character
// file than its first four bytes; the pages check the rest.
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "account/account_service.hpp"
#include "account/account_store.hpp"

namespace vellora::library {

using Json = nlohmann::ordered_json;

inline constexpr std::size_t kMaxPackageBytes = 67'108'864;   // "2d": a .vask package
inline constexpr std::size_t kMaxModelBytes = 157'286'400;    // "3d": a binary glTF (VRM)
inline constexpr std::size_t kMaxImportedCharacters = 200;

// 1 to 64 characters from A-Z a-z 0-9 "." "_" "-", not beginning with "."; compared bytewise.
bool is_valid_character_id(std::string_view id);

// "2d" for a body starting "PK", else "3d" for one starting "glTF", else nothing.
std::optional<std::string> sniff_character_kind(std::string_view body);

// data folder / "characters" / (id + ".vask"), whatever the kind.
std::filesystem::path imported_character_path(const std::filesystem::path& data_dir, std::string_view id);

// The "x-vask-name" header as a name: printable ASCII (and tabs) only, else empty; then decoded as
// the value of a form pair (ends at the first "&", "+" is a space, %XX escapes, invalid UTF-8 as
// U+FFFD). Not yet cleaned.
std::string decode_name_header(std::optional<std::string_view> header);

// Every imported character in id order, then every library character in product-id order:
// {"id", "name", "source" ("installed" | "store"), "kind" ("2d" | "3d"), "product" (store only)}.
Json list_characters(account::AccountStore& store);

// The file of an imported or library character (a library character wins). Errors: "not-ours" for
// an id that is neither (the pages then look among the built-in characters), "This character needs
// to be downloaded again.", "This character's file is missing.".
Expected<std::string> read_character(account::AccountStore& store, const std::string& id);

// A large body waits in a file (read with pread) rather than in memory.
struct BodyFile {
  int fd = -1;
  std::uint64_t size = 0;
};

struct ImportRequest {
  bool raw = true;  // false: the page sent JSON arguments instead of the file
  std::string_view body;
  std::optional<std::string_view> id_header;    // "x-vask-id"
  std::optional<std::string_view> name_header;  // "x-vask-name"
  std::optional<BodyFile> body_file;            // instead of `body`
};

// Stores the body under the id with its cleaned name and sniffed kind, replacing an earlier import of
// that id, and emits "vask://account". The file is written before the record's lock is taken, so a
// large import never holds up the other commands.
Expected<void> import_character(account::AccountStore& store, const ImportRequest& request,
                                const account::EmitAll& emit);

// Takes into the record the character files under "characters" that it has no entry for (an import
// ended after its file took its place and before its record was saved, or while its saving waited
// for the account's key): each is listed under its id as its name, with the kind its first bytes
// give. Only once every saved record has been read and opened (an unread or unopened one may hold the
// entry), only regular files that begin as a character does, and only as far as an import would be
// taken (the 200 limit, no store character's id); the rest stays as it is. One line on standard error
// per file; the record is saved once. Takes the record's lock.
void take_in_unrecorded_characters(account::AccountStore& store);

// Removes an imported character (entry and file) and emits "vask://account". Error: "Only imported
// characters can be removed here.".
Expected<void> remove_character(account::AccountStore& store, const std::string& id, const account::EmitAll& emit);

}  // namespace vellora::library
