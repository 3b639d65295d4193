#pragma once
// "account.bin" on disk, and the records set aside beside it. A record that exists but cannot be
// opened (its key cannot be had now: no keyring, a locked keyring, a lost key file) is never written
// over: the first save moves it aside as "account.unopened-<random>.bin", and every start reads the
// set-aside records again; one that opens is merged into the record and then removed.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <vector>

#include "account/account_protection.hpp"
#include "account/account_record.hpp"
#include "common/expected.hpp"

namespace vellora::account {

// Far above any real record (200 imported characters and a library); a larger file is not ours.
inline constexpr std::size_t kMaxAccountFileBytes = 16u << 20;

// What the writer needs to know of "account.bin" itself.
struct AccountFile {
  std::optional<NamedKey> key;  // the key it is sealed with; a new one is made at the first save when none
  bool unopened = false;        // it exists but could not be opened: set it aside before writing
  std::vector<std::filesystem::path> merged;  // set-aside records merged into the record: removed once it is written
};

struct LoadedAccount {
  Saved record;
  AccountFile file;
  // A record here could not be opened only because its key cannot be had now: it may list what is
  // missing. A damaged one never opens and lists nothing to wait for.
  bool awaiting_key = false;
};

// Reads "account.bin" in `data_dir` (missing: the empty record) and merges every set-aside record
// that opens now into it. What could not be opened is said on standard error and left as it is.
LoadedAccount load_account_files(const std::filesystem::path& data_dir, KeySource& keys);

// "account.bin" alone: the empty record when it is missing or cannot be opened or parsed.
Saved load_saved_account(const std::filesystem::path& data_dir, KeySource& keys);

// Adds to `current` what the `earlier` record holds and it lacks: imported characters always; the
// sign-in and library characters only while `current` has no sign-in of its own or is of the same
// account. On an id both hold, `current` wins: its file is the one on disk now.
void merge_earlier_record(Saved& current, const Saved& earlier);

// Seals `record` and writes "account.bin" atomically (owner-only): a file that could not be opened
// is first set aside (one line on standard error), and a key is made when there is none yet. Once it
// is written, the set-aside records merged into it are removed.
Expected<void> write_account_file(const std::filesystem::path& data_dir, KeySource& keys, AccountFile& file,
                                  const Saved& record);

}  // namespace vellora::account
