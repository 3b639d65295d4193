/*
 * Checks the design tool's arguments and builds the design spec JSON, stopping at the first
 * failing check with a readable message. build_design_spec runs its checks in a fixed order: name,
 * the table-driven options, cheek_fluff, shape and colours. That order decides which message a
 * caller sees when several arguments are wrong. The add_ helpers write only into spec, which the
 * caller drops on failure.
 */
#include "mcp/design_tool.hpp"

#include <cmath>
#include <vector>

#include "live/sanitize_text.hpp"
#include "mcp/tool_checks.hpp"

namespace vellora::mcp {
namespace {

// Missing and JSON null are treated alike, so null means "not given".
bool absent(const Json* value) { return value == nullptr || value->is_null(); }

// Each option may be omitted, but if present it must be a string equal to one of that option's
// allowed values. A non-string value always fails, and the failure message lists every allowed
// value.
Expected<void> add_options(const Json& arguments, Json& spec) {
  for (const auto& option : TOOL_DESIGN_OPTIONS) {
    const Json* value = member(arguments, option.key);
    if (absent(value)) continue;
    bool allowed = false;
    if (value->is_string()) {
      for (auto allowed_value : option) allowed = allowed || value->get_ref<const std::string&>() == allowed_value;
    }
    if (!allowed) {
      std::vector<std::string_view> values(option.begin(), option.end());
      return fail("\"" + std::string(option.key) + "\" must be one of: " + join_names(values) + ".");
    }
    spec[std::string(option.key)] = *value;
  }
  return {};
}

// Every key must name a known range, and its value must be a finite number within min and max
// inclusive. For a range from 0.5 to 2, the value 2 passes while 2.01 or NaN fails.
Expected<void> add_shape(const Json& arguments, Json& spec) {
  const Json* shape = member(arguments, "shape");
  if (absent(shape)) return {};
  if (!shape->is_object()) return fail("\"shape\" must be an object.");
  Json sizes = Json::object();
  for (const auto& [name, value] : shape->items()) {
    const ShapeRange* range = find_shape_range(name);
    if (!range) {
      std::vector<std::string_view> names;
      for (const auto& known : TOOL_SHAPE_RANGES) names.push_back(known.name);
      // The unknown name is caller text, so it is sanitised and shortened before being echoed
      // back.
      return fail("Unknown size \"" + live::sanitize_text(name, 40) + "\". Available: " + join_names(names) + ".");
    }
    const bool fits = value.is_number() && std::isfinite(value.get<double>()) && value.get<double>() >= range->min &&
                      value.get<double>() <= range->max;
    if (!fits) {
      return fail("Size \"" + name + "\" must be a number from " + number_text(range->min) + " to " +
                  number_text(range->max) + ".");
    }
    // Values are stored as doubles, so an integer 1 is kept as 1.0.
    sizes[name] = value.get<double>();
  }
  spec["shape"] = std::move(sizes);
  return {};
}

Expected<void> add_colours(const Json& arguments, Json& spec) {
  const Json* colours = member(arguments, "colors");
  Json chosen = Json::object();
  if (!absent(colours)) {
    if (!colours->is_object()) return fail("\"colors\" must be an object.");
    for (const auto& [key, value] : colours->items()) {
      bool known = false;
      for (auto colour_key : TOOL_COLOUR_KEYS) known = known || key == colour_key;
      if (!known) {
        std::vector<std::string_view> keys(TOOL_COLOUR_KEYS.begin(), TOOL_COLOUR_KEYS.end());
        return fail("Unknown colour \"" + live::sanitize_text(key, 40) + "\". Available: " + join_names(keys) + ".");
      }
      if (!value.is_string() || !is_hex_colour(value.get_ref<const std::string&>())) {
        return fail("Colour \"" + key + "\" must look like #rrggbb.");
      }
      chosen[key] = value;
    }
  }
  // "colors" is always written, as an empty object when no colours were given.
  spec["colors"] = std::move(chosen);
  return {};
}

}  // namespace

Expected<Json> build_design_spec(const Json& arguments) {
  auto name = require_string_arg(arguments, "name");
  if (!name) return fail(name.error());
  // The name the page gives the design (at most 40 UTF-16 units), so that the answer names it.
  std::string cleaned = cut_to_utf16_units(live::sanitize_text(*name, 40), 40);
  // A name made only of text that sanitize_text removes ends up empty and is refused here.
  if (cleaned.empty()) return fail("\"name\" is empty.");

  Json spec = Json::object();
  spec["name"] = cleaned;
  if (auto ok = add_options(arguments, spec); !ok) return fail(ok.error());

  const Json* cheek_fluff = member(arguments, "cheek_fluff");
  if (!absent(cheek_fluff)) {
    if (!cheek_fluff->is_boolean()) return fail("\"cheek_fluff\" must be true or false.");
    // The snake_case argument is stored under the camelCase key.
    spec["cheekFluff"] = *cheek_fluff;
  }
  if (auto ok = add_shape(arguments, spec); !ok) return fail(ok.error());
  if (auto ok = add_colours(arguments, spec); !ok) return fail(ok.error());
  return spec;
}

}  // namespace vellora::mcp
