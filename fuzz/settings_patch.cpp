// "set_config" as a page sends it: the command's JSON arguments, the patch merged into a document
// and written in the settings file's form; the same bytes as a "config.json" read at start.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/bounded_json.hpp"
#include "core/command_arguments.hpp"
#include "core/json_text.hpp"
#include "core/settings_limits.hpp"
#include "core/settings_store.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vellora::core;
  static const Json document = Json::parse(R"({"character":"vask.miso","zoom":1.0,"live":{"mcp":{"enabled":true}},"rules":[]})");
  vellora::shell::IpcRequest request;
  request.command = "set_config";
  request.body.assign(reinterpret_cast<const char*>(data), size);
  CommandArguments args("set_config", request);
  if (auto patch = args.any("patch")) {
    if (auto merged = merge_patch(document, *patch)) {
      pretty_json(*merged, SETTINGS_MAX_BYTES);
      compact_json(*merged);
    }
  }
  auto loaded = vellora::parse_bounded_json(request.body);
  if (loaded && loaded->is_object()) pretty_json(*loaded, SETTINGS_MAX_BYTES);
  return 0;
}
