#pragma once
// The settings store: every change to the settings document goes through patch_settings.
#include <nlohmann/json.hpp>

#include "common/expected.hpp"
#include "core/core_state.hpp"

namespace vellora::core {

// Merges `patch` (a JSON object of whole top-level values; null removes a key, moving the last key
// into its place) into a copy of `values`. Fails with "settings patch must be an object" or
// "settings key is too long" (a key of more than 64 bytes); nothing of a failed patch is applied.
Expected<Json> merge_patch(const Json& values, const Json& patch);

// Merges, checks the size of the pretty text, writes "config.json" crash-safely and replaces the
// document. An unusable "config.json" found at start is first moved aside as
// "config.unreadable-<time>.json" (said on standard error); when that fails, nothing is written. The
// caller holds the settings lock. Returns the new document.
Expected<Json> commit_patch(Settings& settings, const Json& patch);

// The whole change: commit under the settings lock, then (lock released) apply the settings and
// send "vask://config" to every window. Returns the document after this patch.
Expected<Json> patch_settings(Core& core, const Json& patch);

}  // namespace vellora::core
