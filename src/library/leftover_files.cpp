#include "library/leftover_files.hpp"

#include <string_view>

#include "account/account_record.hpp"
#include "common/token.hpp"

namespace vellora::library {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kStagingPrefix = ".import-";
constexpr std::size_t kStagingDigits = 16;

bool ends_with(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

bool is_staging_name(std::string_view name) {
  std::string_view rest;
  if (ends_with(name, ".vask")) rest = name.substr(0, name.size() - 5);
  else if (ends_with(name, ".tmp")) rest = name.substr(0, name.size() - 4);
  else return false;
  if (rest.substr(0, kStagingPrefix.size()) != kStagingPrefix) return false;
  const std::string_view digits = rest.substr(kStagingPrefix.size());
  return digits.size() == kStagingDigits &&
         digits.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// A download staged on its way to "<id>.vaskx": "<16 hex digits>.tmp", a valid id by its form.
bool is_download_temporary_name(std::string_view name) {
  return ends_with(name, ".tmp") && account::is_valid_model_id(name.substr(0, name.size() - 4));
}

template <class Matches>
void remove_matching(const fs::path& folder, Matches matches) {
  std::error_code error;
  fs::directory_iterator entries(folder, error);
  if (error) return;
  for (auto it = fs::begin(entries); it != fs::end(entries); it.increment(error)) {
    if (error) return;
    std::error_code ignored;
    if (fs::is_regular_file(it->symlink_status(ignored)) && matches(it->path().filename().string()))
      fs::remove(it->path(), ignored);
  }
}

}  // namespace

fs::path staging_path(const fs::path& data_dir) {
  return data_dir / "characters" /
         (std::string(kStagingPrefix) + make_token_hex().substr(0, kStagingDigits) + ".vask");
}

void remove_leftover_files(const fs::path& data_dir) {
  remove_matching(data_dir / "characters", is_staging_name);
  remove_matching(data_dir / "models", is_download_temporary_name);
}

}  // namespace vellora::library
