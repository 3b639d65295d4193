/*
 * Locates and reads the tracker's model bundles outside the embedded table: model_bundle_of
 * accepts only the listed names under "/mediapipe/", model_bundle_folder points at the data
 * folder's "mediapipe", model_folder_header renders that folder for a header, and
 * read_model_bundle opens it with symbolic links refused, checks type and size, then reads. A
 * missing folder or file is an empty result, not an error.
 */
#include "assets/model_bundles.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "common/data_folder.hpp"
#include "common/file_descriptor.hpp"
#include "common/percent_encode.hpp"
#include "common/read_file.hpp"

namespace vellora::assets {
namespace {

constexpr std::string_view kBundlePrefix = "/mediapipe/";

// What an open or stat call failing for `what` says; O_NOFOLLOW refuses a link with ELOOP.
std::string system_error(std::string_view what) {
  // Reads errno, so it must run before any other call can change it.
  if (errno == ELOOP) return std::string(what) + " is a symbolic link";
  return std::string(what) + ": " + std::strerror(errno);
}

}  // namespace

std::optional<std::string_view> model_bundle_of(std::string_view key) {
  if (!key.starts_with(kBundlePrefix)) return std::nullopt;
  const std::string_view name = key.substr(kBundlePrefix.size());
  const auto found = std::find(MODEL_BUNDLES.begin(), MODEL_BUNDLES.end(), name);
  if (found == MODEL_BUNDLES.end()) return std::nullopt;
  // Returns the view into MODEL_BUNDLES rather than into `key`, so it outlives the caller's
  // string.
  return *found;
}

std::filesystem::path model_bundle_folder() {
  auto data_folder = resolve_data_folder();
  return data_folder ? *data_folder / "mediapipe" : std::filesystem::path();
}

std::string model_folder_header(const std::filesystem::path& folder, std::string_view home) {
  std::string text = folder.lexically_normal().string();
  if (!text.ends_with('/')) text += '/';
  std::string base(home);
  while (base.size() > 1 && base.ends_with('/')) base.pop_back();
  // Example: home "/home/u/" and folder "/home/u/.local/share/app/mediapipe" give
  // "~/.local/share/app/mediapipe/" before encoding; "/home/ux/x" does not start with "/home/u/"
  // and stays whole.
  if (base.size() > 1 && text.starts_with(base + "/")) text = "~" + text.substr(base.size());
  return percent_encode_path(text);
}

Expected<std::optional<std::string>> read_model_bundle(const std::filesystem::path& folder, std::string_view bundle) {
  const FileDescriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  // A missing folder only means no bundle is present.
  if (directory.get() < 0 && errno == ENOENT) return std::optional<std::string>();
  if (directory.get() < 0) {
    // With O_DIRECTORY a link is refused as "not a directory"; say what it is.
    struct stat link {};
    const bool is_link = errno == ENOTDIR && ::lstat(folder.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
    return fail(is_link ? folder.filename().string() + " is a symbolic link" : system_error(folder.filename().string()));
  }
  // Not blocking: a FIFO under the bundle's name would otherwise hold the serving thread at open for good.
  const std::string name(bundle);
  const FileDescriptor file(::openat(directory.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (file.get() < 0 && errno == ENOENT) return std::optional<std::string>();
  if (file.get() < 0) return fail(system_error(name));
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return fail(system_error(name));
  if (!S_ISREG(info.st_mode)) return fail(name + " is not a regular file");
  const std::string too_large = name + " is larger than " + std::to_string(MAX_MODEL_BUNDLE_BYTES >> 20) + " MB";
  if (static_cast<std::size_t>(info.st_size) > MAX_MODEL_BUNDLE_BYTES) return fail(too_large);
  // Reading one byte past the limit catches a file that grew after fstat.
  auto bytes = read_descriptor_at_most(file.get(), MAX_MODEL_BUNDLE_BYTES + 1);
  if (!bytes) return fail(name + ": " + bytes.error());
  if (bytes->size() > MAX_MODEL_BUNDLE_BYTES) return fail(too_large);
  return std::optional<std::string>(std::move(*bytes));
}

}  // namespace vellora::assets
