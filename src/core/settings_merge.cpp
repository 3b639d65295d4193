// Merging a patch into the settings document: kept apart from saving and applying, so that it can
// be built and exercised alone.
#include "core/settings_limits.hpp"
#include "core/settings_store.hpp"

namespace vellora::core {
namespace {

// Removes `key` by moving the last member into its place.
void swap_remove(Json& object, const std::string& key) {
  auto& members = object.get_ref<Json::object_t&>();
  auto found = members.find(key);
  if (found == members.end()) return;
  const auto index = static_cast<std::size_t>(found - members.begin());
  const auto last = members.size() - 1;
  if (index == last) {
    members.erase(found);
    return;
  }
  Json::object_t reordered;
  reordered.reserve(last);
  for (std::size_t i = 0; i < last; ++i) {
    auto& source = i == index ? *(members.begin() + static_cast<std::ptrdiff_t>(last))
                              : *(members.begin() + static_cast<std::ptrdiff_t>(i));
    reordered.emplace_back(source.first, std::move(source.second));
  }
  members = std::move(reordered);
}

}  // namespace

Expected<Json> merge_patch(const Json& values, const Json& patch) {
  if (!patch.is_object()) return fail("settings patch must be an object");
  for (const auto& [key, value] : patch.items()) {
    if (key.size() > SETTINGS_KEY_MAX_BYTES) return fail("settings key is too long");
  }
  Json merged = values;
  for (const auto& [key, value] : patch.items()) {
    if (value.is_null()) {
      swap_remove(merged, key);
    } else {
      merged[key] = value;  // an existing key keeps its place; a new one goes last
    }
  }
  return merged;
}

}  // namespace vellora::core
