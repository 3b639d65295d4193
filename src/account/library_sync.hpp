#pragma once
// The user's online library on this computer: every model the library lists is downloaded when it is
// new, changed or missing on disk, and models the library no longer lists are removed.
#include <filesystem>
#include <string>
#include <string_view>

#include "account/service_client.hpp"

namespace vellora::account {

// A downloaded body may be at most 64 MiB and 1 KiB; reading stops once it is passed.
inline constexpr std::size_t kMaxModelBytes = 67'109'888;

// data folder / "models" / (id + ".vaskx").
std::filesystem::path model_file_path(const std::filesystem::path& data_dir, std::string_view id);

// The number of models downloaded, or the error that ended the sync (models downloaded before it
// stay recorded, and nothing is removed). Downloads run one after another; the record's lock is taken
// only to look up, record and remove, never across the network or a file write.
// The sync works for the sign-in whose session is `session`: it sends that session, and once it is no
// longer the saved one (signed out, or signed in again) the sync ends without touching the record or
// the model files again.
Expected<int> sync_library(AccountStore& store, std::string_view base, const std::string& session);

}  // namespace vellora::account
