/*
 * Checks how model bundles under the mediapipe path are served: first from the fixture asset
 * table, then from a data folder handed to serve_asset, and otherwise as the avatar page or a 404.
 * It also checks model_folder_header, which turns a folder into a shortened, encoded text with a
 * trailing slash for a header on the 404. It checks read_model_bundle as well, which refuses
 * links, non-regular files and oversized files without blocking or leaving descriptors open. Each
 * test builds its own TempFolder, while the serve helper reuses one store across calls.
 */
#include "assets/model_bundles.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "assets/serve_asset.hpp"
#include "open_descriptors.hpp"
#include "test_files.hpp"

namespace vellora::assets {
// Only declared here; the definition comes from another translation unit linked into the test.
const AssetTable& fixture_asset_table();
}

namespace {

namespace fs = std::filesystem;
using vellora::assets::AssetStore;
using vellora::assets::MAX_MODEL_BUNDLE_BYTES;
using vellora::assets::model_folder_header;
using vellora::assets::read_model_bundle;
using vellora::assets::serve_asset;
using vellora::shell::SchemeResponse;
using vellora::testing::TempFolder;
using vellora::testing::write_file;

// Builds a request the way a vellora URL reaches serve_asset: the full URI plus the raw path,
// still percent-encoded and with its query. The store is a function-local static, built on the
// first call and shared by every serve call in this file.
SchemeResponse serve(const std::string& path, const fs::path& model_folder) {
  static const AssetStore store(vellora::assets::fixture_asset_table());
  return serve_asset(store, {"vellora://localhost" + path, path}, model_folder);
}

TEST(ModelBundles, ServedFromTheTableFirstThenFromTheDataFolderNeverAsTheAvatarPage) {
  TempFolder data;
  const fs::path models = data.path / "mediapipe";
  write_file(models / "face_landmarker.task", "a face bundle in the folder");
  write_file(models / "gesture_recognizer.task", "PK\x03\x04 a gesture bundle in the folder");
  write_file(models / "other.task", "not a bundle");
  write_file(data.path / "config.json", "{}");

  struct Case {
    std::string path;
    fs::path folder;
    int status;
    std::string body;
  };
  // The cases trace the lookup order, table before folder. For example,
  // /mediapipe/gesture%5Frecognizer.task?v=1 decodes %5F to an underscore and drops the query, so
  // it finds the same file. With an empty or absent folder the answer is a 404 whose body holds
  // the decoded name without its leading slash.
  const std::vector<Case> cases{
      // The fixture table embeds a face bundle: it wins over the folder's.
      {"/mediapipe/face_landmarker.task", models, 200, "the embedded face bundle\n"},
      {"/mediapipe/gesture_recognizer.task", models, 200, "PK\x03\x04 a gesture bundle in the folder"},
      {"/mediapipe/gesture%5Frecognizer.task?v=1", models, 200, "PK\x03\x04 a gesture bundle in the folder"},
      {"/mediapipe/gesture_recognizer.task", fs::path(), 404, "asset not found: mediapipe/gesture_recognizer.task"},
      {"/mediapipe/gesture_recognizer.task", data.path / "nowhere", 404, "asset not found: mediapipe/gesture_recognizer.task"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " from " + c.folder.string());
    const SchemeResponse response = serve(c.path, c.folder);
    EXPECT_EQ(response.status, c.status);
    EXPECT_EQ(response.body, c.body);
  }

  // Nothing else is read from the folder, nor from beside it: such names get the avatar page as before.
  for (const std::string path : {"/mediapipe/other.task", "/mediapipe/../config.json", "/mediapipe/%2E%2E/config.json",
                                 "/mediapipe/wasm/../../config.json"}) {
    // other.task lies in the folder yet is not served. Each parent step, plain or percent-encoded,
    // falls back to the avatar page with status 200 instead of reaching config.json beside the
    // folder.
    SCOPED_TRACE(path);
    const SchemeResponse response = serve(path, models);
    EXPECT_EQ(response.status, 200);
    // Fixture pages carry a title element, so finding one marks the avatar page rather than file
    // contents.
    EXPECT_NE(response.body.find("<title>"), std::string::npos);
  }
}

// The tracker names the folder in its note: the real one, whatever XDG_DATA_HOME says.
TEST(ModelBundles, AMissingBundleNamesTheFolderItIsReadFrom) {
  const struct {
    fs::path folder;
    std::string home, header;
  } cases[] = {
      {"/home/ann/.local/share/app.vellora.desktop/mediapipe", "/home/ann", "~/.local/share/app.vellora.desktop/mediapipe/"},
      {"/home/ann/data/app.vellora.desktop/mediapipe/", "/home/ann/", "~/data/app.vellora.desktop/mediapipe/"},
      {"/home/annie/app.vellora.desktop/mediapipe", "/home/ann", "/home/annie/app.vellora.desktop/mediapipe/"},
      {"/srv/d\xE1\xBB\xAF li\xE1\xBB\x87u/mediapipe", "/", "/srv/d%E1%BB%AF%20li%E1%BB%87u/mediapipe/"},
      {"/tmp/x/mediapipe", "", "/tmp/x/mediapipe/"},
  };
  // A home prefix becomes ~ only when it ends at a path component: a home that merely prefixes a
  // longer directory name, a root home and an empty home leave the path absolute. Spaces and
  // non-ASCII bytes are percent-encoded and a trailing slash is added in every case.
  for (const auto& c : cases) EXPECT_EQ(model_folder_header(c.folder, c.home), c.header) << c.folder;

  TempFolder data;
  const SchemeResponse missing = serve("/mediapipe/gesture_recognizer.task", data.path / "mediapipe");
  EXPECT_EQ(missing.status, 404);
  bool named = false;
  // Headers are a list of pairs, so all of them are scanned. Only the suffix is compared because
  // the full path depends on the temporary folder.
  for (const auto& [name, value] : missing.headers) named = named || (name == "X-Vask-Model-Folder" && value.ends_with("/mediapipe/"));
  EXPECT_TRUE(named) << "the answer does not name the folder";
}

TEST(ModelBundles, ReadsOnlyARegularFileOfBoundedSizeThroughNoLink) {
  TempFolder data;
  const fs::path models = data.path / "mediapipe";
  const fs::path bundle = models / "gesture_recognizer.task";
  write_file(data.path / "elsewhere" / "gesture_recognizer.task", "PK\x03\x04 outside the folder");

  struct Case {
    std::string what;
    std::function<void()> make;
    std::string error;  // empty: read (or absent, when `read` is empty too)
    std::string read;
  };
  const std::vector<Case> cases{
      {"no folder", [] {}, "", ""},
      {"an empty folder", [&] { fs::create_directories(models); }, "", ""},
      {"a regular file", [&] { write_file(bundle, "PK\x03\x04 bundle"); }, "", "PK\x03\x04 bundle"},
      {"a link to a file elsewhere",
       [&] {
         fs::create_directories(models);
         // The link's target exists and holds bundle-like data, so the refusal comes from the link
         // itself, not from a missing target.
         fs::create_symlink(data.path / "elsewhere" / "gesture_recognizer.task", bundle);
       },
       "gesture_recognizer.task is a symbolic link", ""},
      {"the folder a link elsewhere", [&] { fs::create_directory_symlink(data.path / "elsewhere", models); },
       "mediapipe is a symbolic link", ""},
      {"a folder under the bundle's name", [&] { fs::create_directories(bundle); }, "gesture_recognizer.task is not a regular file", ""},
      // A reader would wait for a writer forever at open.
      {"a FIFO",
       [&] {
         fs::create_directories(models);
         ::mkfifo(bundle.c_str(), 0600);
       },
       "gesture_recognizer.task is not a regular file", ""},
      {"one byte over the bound (sparse)",
       [&] {
         write_file(bundle, "");
         // resize_file extends the empty file with a hole, which exercises the size bound without
         // writing that many bytes.
         fs::resize_file(bundle, MAX_MODEL_BUNDLE_BYTES + 1);
       },
       "gesture_recognizer.task is larger than 64 MB", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // remove_all deletes a real folder or just a folder symlink, never the linked target, so each
    // case starts with no mediapipe entry.
    fs::remove_all(models);
    c.make();
    // Counting descriptors before and after shows the read closes whatever it opened, on refusals
    // too.
    const auto before = vellora::testing::open_descriptors();
    const auto started = std::chrono::steady_clock::now();
    const auto read = read_model_bundle(models, "gesture_recognizer.task");
    // A read that blocked, as an open on the FIFO could, would trip this bound.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_EQ(vellora::testing::open_descriptors(), before) << "a descriptor was left open";
    if (!c.error.empty()) {
      ASSERT_FALSE(read);
      EXPECT_EQ(read.error(), c.error);
      // The page is told only that there is none; the reason goes to standard error.
      ::testing::internal::CaptureStderr();
      const SchemeResponse response = serve("/mediapipe/gesture_recognizer.task", models);
      const std::string logged = ::testing::internal::GetCapturedStderr();
      EXPECT_EQ(response.status, 404);
      EXPECT_NE(logged.find(c.error), std::string::npos) << logged;
    } else {
      ASSERT_TRUE(read) << read.error();
      // A successful read holds an optional value. An absent bundle is success without a value,
      // and value_or maps it to the empty string the case expects.
      EXPECT_EQ(read->value_or(""), c.read);
    }
  }
}

}  // namespace
