/*
 * Reads one command's arguments from an IPC request. The constructor parses the body once with the
 * bounded JSON reader and keeps it only when it is an object. Every lookup then goes through find,
 * which turns a missing key or a too-deep body into an error naming both the key and the command.
 * string and integer add a type check on top of find.
 */
#include "core/command_arguments.hpp"

#include "common/bounded_json.hpp"
#include "core/json_text.hpp"

namespace vellora::core {
namespace {

// The JSON reader's description of a value that has the wrong type.
std::string describe(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "integer `" + compact_json(value) + "`";
    case Json::value_t::number_float: return "floating point `" + compact_json(value) + "`";
    case Json::value_t::string: return "string " + compact_json(value);
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "value";
  }
}

}  // namespace

CommandArguments::CommandArguments(std::string command, const shell::IpcRequest& request)
    : command_(std::move(command)), values_(Json::object()) {
  // A raw request is never parsed: values_ stays an empty object, so every key reads as missing.
  if (request.raw) return;
  auto parsed = parse_bounded_json<Json>(request.body);
  if (parsed && parsed->is_object()) values_ = std::move(*parsed);
  // Only a refusal for depth is remembered; any other parse failure, or a body that is not an
  // object, just leaves no keys.
  too_deep_ = !parsed && parsed.error() == JsonRefusal::too_deep;
}

Unexpected<std::string> CommandArguments::invalid(const std::string& key, const std::string& reason) const {
  return fail("invalid args `" + key + "` for command `" + command_ + "`: " + reason);
}

Expected<Json> CommandArguments::find(const std::string& key) const {
  if (too_deep_) return invalid(key, json_too_deep_text());
  auto found = values_.find(key);
  // The reason names the command a second time, e.g. "invalid args `id` for command
  // `read_character`: command read_character missing required key id".
  if (found == values_.end()) return invalid(key, "command " + command_ + " missing required key " + key);
  return *found;
}

Expected<Json> CommandArguments::any(const std::string& key) const { return find(key); }

Expected<std::string> CommandArguments::string(const std::string& key) const {
  auto value = find(key);
  if (!value) return fail(value.error());
  if (!value->is_string()) return invalid(key, "invalid type: " + describe(*value) + ", expected a string");
  return value->get<std::string>();
}

Expected<std::uint32_t> CommandArguments::integer(const std::string& key) const {
  auto value = find(key);
  if (!value) return fail(value.error());
  // Only unsigned numbers up to 4294967295 pass. -1 and 4294967296 are both integers to the
  // reader, so they get "invalid value: integer `...`, expected u32", while 2.5 or "7" get the
  // type error.
  if (value->is_number_unsigned() && value->get<std::uint64_t>() <= 4294967295u) {
    return static_cast<std::uint32_t>(value->get<std::uint64_t>());
  }
  if (value->is_number_integer()) return invalid(key, "invalid value: " + describe(*value) + ", expected u32");
  return invalid(key, "invalid type: " + describe(*value) + ", expected u32");
}

}  // namespace vellora::core
