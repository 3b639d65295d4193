#pragma once
// The tracker's two MediaPipe model bundles. A build embeds them only when they were in the source
// tree; a user without one puts them in the data folder's "mediapipe" folder instead, from where they
// are served under the same names. Only these two names are ever read there, nothing the page names.
#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/expected.hpp"

namespace vellora::assets {

inline constexpr std::array<std::string_view, 2> MODEL_BUNDLES{"face_landmarker.task", "gesture_recognizer.task"};

// The published bundles are a few megabytes; anything far larger is not one of them.
inline constexpr std::size_t MAX_MODEL_BUNDLE_BYTES = 64u << 20;

// The bundle a table key asks for ("/mediapipe/face_landmarker.task"), or nothing for any other key.
std::optional<std::string_view> model_bundle_of(std::string_view key);

// "<data folder>/mediapipe", or an empty path when the data folder cannot be found.
std::filesystem::path model_bundle_folder();

// The folder as the tracker's note names it to the user: with a trailing "/", and the home folder
// written "~" (the note may be on stream), percent-encoded for a header value.
std::string model_folder_header(const std::filesystem::path& folder, std::string_view home);

// The bundle's bytes from `folder`, or nothing when the folder or the file does not exist. It must
// be a regular file of at most MAX_MODEL_BUNDLE_BYTES, neither it nor the folder a symbolic link;
// the error says which rule it broke, or what the system said.
Expected<std::optional<std::string>> read_model_bundle(const std::filesystem::path& folder, std::string_view bundle);

}  // namespace vellora::assets
