/*
 * Reads and writes the sealed account record and the records set aside beside it. read_record_file
 * sorts each path into missing, opened or unopened, keeping why and whether only the key is
 * lacking. load_account_files opens "account.bin", then merges each set-aside record that opens
 * and notes its path in the AccountFile it returns. That AccountFile must be handed to
 * write_account_file, which sets an unopened file aside, makes a key if needed, writes, and only
 * then removes the merged records.
 */
#include "account/account_file.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <utility>

#include "common/atomic_file.hpp"
#include "common/read_file.hpp"
#include "common/token.hpp"

namespace vellora::account {
namespace {

namespace fs = std::filesystem;

// Set-aside records looked at per start; more would only come from something else writing there.
constexpr std::size_t kMaxSetAside = 64;
constexpr std::string_view kSetAsidePrefix = "account.unopened-";
constexpr std::string_view kSetAsideSuffix = ".bin";

enum class Reading { missing, opened, unopened };

// Record and key hold values only in the opened state; a default ReadRecord means the file is
// missing.
struct ReadRecord {
  Reading state = Reading::missing;
  Saved record;
  std::optional<NamedKey> key;
  const char* why = "";  // for an unopened record
  bool awaits_key = false;  // unopened only because its key cannot be had now
};

// Asks for one byte past the limit, so a file of exactly kMaxAccountFileBytes passes and any
// larger one shows as too big.
Expected<std::string> read_small_file(const fs::path& path) {
  auto bytes = read_file_at_most(path, kMaxAccountFileBytes + 1, Links::refuse);
  if (!bytes || bytes->size() > kMaxAccountFileBytes) return fail("unreadable");
  return bytes;
}

ReadRecord read_record_file(const fs::path& path, KeySource& keys) {
  std::error_code error;
  // symlink_status does not follow links, so a link, even a dangling one, counts as present and is
  // reported unopened instead of silently treated as missing.
  if (!fs::exists(fs::symlink_status(path, error))) return {};
  // Starts as unopened with a reason, so every early return below reports a cause.
  ReadRecord read{Reading::unopened, {}, std::nullopt, "it cannot be read"};
  auto sealed = read_small_file(path);
  if (!sealed) return read;
  auto opened = open_account_data(keys, *sealed);
  if (!opened) {
    // Only a key that cannot be had now marks the record as waiting; any other failure counts as
    // damage.
    read.awaits_key = opened.error() == OpenFailure::key_unavailable;
    read.why = read.awaits_key ? "its key is not available" : "it is damaged";
    return read;
  }
  auto record = parse_account_record(opened->plain);
  if (!record) {
    read.why = "it is not a record this version reads";
    return read;
  }
  return {Reading::opened, std::move(*record), std::move(opened->key), ""};
}

std::vector<fs::path> set_aside_records(const fs::path& data_dir) {
  std::vector<fs::path> found;
  std::error_code error;
  // A missing or unreadable folder, or an error mid-listing, just ends the list.
  for (fs::directory_iterator it(data_dir, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    // The name must be longer than prefix and suffix together, so "account.unopened-.bin" is
    // skipped.
    if (name.size() > kSetAsidePrefix.size() + kSetAsideSuffix.size() && name.starts_with(kSetAsidePrefix) &&
        name.ends_with(kSetAsideSuffix))
      found.push_back(it->path());
  }
  // Sorting by name fixes the merge order: since merge_earlier_record keeps the first copy of an
  // id, a record sorting earlier wins over a later one.
  std::sort(found.begin(), found.end());
  // The cap applies after sorting, so the same 64 names are read at each start.
  if (found.size() > kMaxSetAside) found.resize(kMaxSetAside);
  return found;
}

// Moves "account.bin" to a new set-aside name, never over an existing file.
Expected<fs::path> set_aside(const fs::path& data_dir) {
  return move_aside(data_dir / "account.bin", [] {
    return std::string(kSetAsidePrefix) + make_token_hex().substr(0, 16) + std::string(kSetAsideSuffix);
  });
}

}  // namespace

void merge_earlier_record(Saved& current, const Saved& earlier) {
  // A session without an email still counts as signed in.
  const bool signed_in_here = !current.email.empty() || !current.session.empty();
  // E.g. current signed in as one email, earlier as another: only imported characters move over;
  // sign-in and models stay.
  const bool same_account = !signed_in_here || current.email == earlier.email;
  if (!signed_in_here) {
    current.email = earlier.email;
    current.session = earlier.session;
  }
  if (same_account)
    for (const auto& [id, model] : earlier.models) current.models.try_emplace(id, model);
  for (const auto& [id, character] : earlier.imported) current.imported.try_emplace(id, character);
}

LoadedAccount load_account_files(const fs::path& data_dir, KeySource& keys) {
  LoadedAccount loaded;
  ReadRecord main = read_record_file(data_dir / "account.bin", keys);
  if (main.state == Reading::opened) {
    loaded.record = std::move(main.record);
    loaded.file.key = std::move(main.key);
  } else if (main.state == Reading::unopened) {
    loaded.file.unopened = true;
    loaded.awaiting_key = main.awaits_key;
    std::fprintf(stderr, "vask: the saved account could not be opened (%s); it is kept and read again at the next start\n",
                 main.why);
  }
  for (const fs::path& path : set_aside_records(data_dir)) {
    ReadRecord earlier = read_record_file(path, keys);
    if (earlier.state != Reading::opened) {
      // Any single record waiting on its key sets the flag for the whole load.
      loaded.awaiting_key = loaded.awaiting_key || earlier.awaits_key;
      std::fprintf(stderr, "vask: %s could not be opened yet (%s); it is kept\n", path.filename().c_str(), earlier.why);
      continue;
    }
    merge_earlier_record(loaded.record, earlier.record);
    loaded.file.merged.push_back(path);
  }
  return loaded;
}

// Set-aside records are not read or merged here.
Saved load_saved_account(const fs::path& data_dir, KeySource& keys) {
  ReadRecord read = read_record_file(data_dir / "account.bin", keys);
  return read.state == Reading::opened ? std::move(read.record) : Saved{};
}

Expected<void> write_account_file(const fs::path& data_dir, KeySource& keys, AccountFile& file, const Saved& record) {
  if (file.unopened) {
    auto aside = set_aside(data_dir);
    if (!aside && !fs::exists(data_dir / "account.bin"))
      aside = fs::path();  // it went away meanwhile: nothing to keep
    if (!aside) return fail("the saved account that could not be opened cannot be set aside: " + aside.error());
    if (!aside->empty())
      std::fprintf(stderr, "vask: the saved account that could not be opened is kept as %s\n",
                   aside->filename().c_str());
    // Cleared so later saves through the same AccountFile do not set aside the file just written.
    file.unopened = false;
  }
  if (!file.key) {
    auto made = keys.make();
    if (!made) return fail("could not protect the data");
    file.key = std::move(*made);
  }
  auto sealed = seal_account_data(*file.key, account_record_json(record));
  if (!sealed) return fail(sealed.error());
  // Returning here keeps the merged records on disk, to be read again at the next start.
  if (auto written = write_file_atomic(data_dir / "account.bin", *sealed, 0600); !written) return written;
  // std::exchange empties the list, so a second save does not try to remove them again; removal
  // errors are ignored.
  for (const fs::path& path : std::exchange(file.merged, {})) {
    std::error_code ignored;
    fs::remove(path, ignored);
    std::fprintf(stderr, "vask: %s is part of the saved account again\n", path.filename().c_str());
  }
  return {};
}

}  // namespace vellora::account
