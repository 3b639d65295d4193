/*
 * Runs the agent's tools against the character state the host reports. call_tool reads that state
 * once, finds the tool by exact name in a fixed table, refuses the character tools while no
 * character is loaded, and hands host, state and arguments to the tool as one ToolCall. Each tool
 * checks its string arguments, checks ids against lists collected from the state, and only then
 * calls the host: it emits one command object whose "type" names the change, or selects, saves or
 * raises through the host. It answers with a JSON object echoing what it sent, or an error text
 * made by fail.
 */
#include "mcp/tools.hpp"

#include <algorithm>
#include <cmath>

#include "live/sanitize_text.hpp"
#include "mcp/design_tool.hpp"
#include "mcp/tool_checks.hpp"

namespace vellora::mcp {
namespace {

// Returned for the six tools marked in the table as needing a character when the state's
// "character" is missing or null.
constexpr const char* NOT_LOADED = "No character is loaded yet.";

// References only: the state lives in call_tool's frame and the host and arguments in its
// caller's, so a ToolCall must not be kept past the tool's run.
struct ToolCall {
  const live::McpHost& host;
  const Json& state;  // the reported state, read once for this call
  const Json& args;
};

// Every command the host receives starts as {"type": type}; each tool adds its own fields before
// emitting it.
Json command(std::string_view type) {
  Json value = Json::object();
  value["type"] = type;
  return value;
}

// A JSON number clamped into [low, high], as floating point; nothing for any other value.
std::optional<double> clamped_number(const Json* value, double low, double high) {
  // A value that is not a number gives nothing, the same as a missing one, rather than an error.
  if (!value || !value->is_number()) return std::nullopt;
  return std::clamp(value->get<double>(), low, high);
}

// Answers with the whole reported state as read; the dispatcher has already made sure it names a
// character.
ToolOutcome get_character(const ToolCall& call) { return call.state; }

ToolOutcome set_expression(const ToolCall& call) {
  auto expression = require_string_arg(call.args, "expression");
  if (!expression) return fail(expression.error());
  // For example "seconds": 1000 becomes 600 and 0.1 becomes 0.5; when absent or not a number, both
  // the command and the answer carry null.
  const std::optional<double> seconds = clamped_number(member(call.args, "seconds"), 0.5, 600.0);
  const Json seconds_value = seconds ? Json(*seconds) : Json(nullptr);

  // "none" and "neutral" clear the expression without being looked up among the state's
  // expressions, and any "seconds" is dropped.
  if (*expression == "none" || *expression == "neutral") {
    Json clear = command("expression");
    clear["id"] = nullptr;
    call.host.emit_character_command(clear);
    return Json{{"expression", nullptr}};
  }
  // The allowed ids are the "id" strings of the state's "expressions"; a character with none gets
  // check_listed's "This character has no expressions.".
  if (auto ok = check_listed("expression", *expression, collect_string_field(call.state, "expressions", "id")); !ok) {
    return fail(ok.error());
  }
  Json show = command("expression");
  show["id"] = *expression;
  show["seconds"] = seconds_value;
  call.host.emit_character_command(show);
  Json result = Json::object();
  result["expression"] = *expression;
  result["seconds"] = seconds_value;
  return result;
}

ToolOutcome play_motion(const ToolCall& call) {
  auto motion = require_string_arg(call.args, "motion");
  if (!motion) return fail(motion.error());
  // Checked like expressions, against the "id" strings of the state's "motions".
  if (auto ok = check_listed("motion", *motion, collect_string_field(call.state, "motions", "id")); !ok) {
    return fail(ok.error());
  }
  Json play = command("motion");
  play["id"] = *motion;
  call.host.emit_character_command(play);
  return Json{{"playing", *motion}};
}

ToolOutcome set_outfit(const ToolCall& call) {
  auto slot = require_string_arg(call.args, "slot");
  if (!slot) return fail(slot.error());
  auto variant = require_string_arg(call.args, "variant");
  if (!variant) return fail(variant.error());
  // The slot is checked first, so the variant list below comes from a slot that exists in the
  // state.
  if (auto ok = check_listed("slot", *slot, collect_string_field(call.state, "slots", "id")); !ok) {
    return fail(ok.error());
  }
  const Json* entry = find_by_id(call.state, "slots", *slot);
  // A slot without "variants" passes null on, which leaves no variant id to match.
  const Json* variants = entry ? member(*entry, "variants") : nullptr;
  if (auto ok = check_listed("variant", *variant, collect_string_field(variants, "id")); !ok) {
    return fail(ok.error());
  }
  Json wear = command("slot");
  wear["slot"] = *slot;
  wear["variant"] = *variant;
  call.host.emit_character_command(wear);
  Json result = Json::object();
  result["slot"] = *slot;
  result["variant"] = *variant;
  return result;
}

ToolOutcome set_color(const ToolCall& call) {
  auto colour = require_string_arg(call.args, "color");
  if (!colour) return fail(colour.error());
  auto value = require_string_arg(call.args, "value");
  if (!value) return fail(value.error());
  // Colour names are the "key" fields of the state's "palette", not "id" fields.
  if (auto ok = check_listed("colour", *colour, collect_string_field(call.state, "palette", "key")); !ok) {
    return fail(ok.error());
  }
  Json new_value;
  // "default" is sent as a null value; anything else must be "#" and six hex digits, so "#FFaa00"
  // passes and "#fa0" is refused.
  if (*value == "default") {
    new_value = nullptr;
  } else if (is_hex_colour(*value)) {
    new_value = *value;
  } else {
    return fail("\"value\" must look like #rrggbb, or be \"default\".");
  }
  Json recolour = command("color");
  recolour["key"] = *colour;
  recolour["value"] = new_value;
  call.host.emit_character_command(recolour);
  Json result = Json::object();
  result["color"] = *colour;
  result["value"] = new_value;
  return result;
}

ToolOutcome set_parameter(const ToolCall& call) {
  auto parameter = require_string_arg(call.args, "parameter");
  if (!parameter) return fail(parameter.error());
  if (auto ok = check_listed("parameter", *parameter, collect_string_field(call.state, "params", "id")); !ok) {
    return fail(ok.error());
  }
  const Json* given = member(call.args, "value");
  Json new_value;
  // Only a number or the string "release" is accepted; the number's bounds are inclusive.
  if (given && given->is_number()) {
    const double number = given->get<double>();
    if (!std::isfinite(number)) return fail("\"value\" must be a finite number.");
    // Bounds come from the parameter's own "params" entry, -1 and 1 where it gives none: with no
    // "min" or "max", 1.5 fails with "\"x\" ranges from -1 to 1.".
    const auto [low, high] = param_range(find_by_id(call.state, "params", *parameter));
    if (number < low || number > high) {
      return fail("\"" + *parameter + "\" ranges from " + number_text(low) + " to " + number_text(high) + ".");
    }
    new_value = number;
  } else if (given && given->is_string() && given->get_ref<const std::string&>() == "release") {
    new_value = nullptr;
  } else {
    return fail("\"value\" must be a number, or \"release\".");
  }
  Json hold = command("param");
  hold["id"] = *parameter;
  hold["value"] = new_value;
  call.host.emit_character_command(hold);
  Json result = Json::object();
  result["parameter"] = *parameter;
  result["value"] = new_value;
  return result;
}

ToolOutcome say(const ToolCall& call) {
  auto text = require_string_arg(call.args, "text");
  if (!text) return fail(text.error());
  // What the bubble shows: at most 200 UTF-16 units, so 250 emoji show (and are said to show) 100.
  std::string cleaned = cut_to_utf16_units(live::sanitize_text(*text, 200), 200);
  // Checked after cutting, so a text that cleaning and trimming leave empty is refused rather than
  // sent as an empty bubble.
  if (cleaned.empty()) return fail("\"text\" is empty.");
  const Json* given = member(call.args, "seconds");
  // A missing or non-number "seconds" means 4; numbers are held to 1 to 15, so 30 becomes 15.
  const double seconds = std::clamp(given && given->is_number() ? given->get<double>() : 4.0, 1.0, 15.0);
  Json bubble = command("say");
  bubble["text"] = cleaned;
  bubble["seconds"] = seconds;
  call.host.emit_character_command(bubble);
  Json result = Json::object();
  // The answer reports the cut text, the same text the bubble was sent.
  result["said"] = std::move(cleaned);
  result["seconds"] = seconds;
  return result;
}

ToolOutcome list_characters(const ToolCall& call) {
  Json characters = Json::array();
  // Entries keep the host's order; "current" comes from the reported state, not from this list.
  for (const auto& character : call.host.list_installed_characters()) {
    Json entry = Json::object();
    entry["id"] = character.id;
    entry["name"] = character.name;
    characters.push_back(std::move(entry));
  }
  const Json* current_character = member(call.state, "character");
  const Json* current_id = current_character ? member(*current_character, "id") : nullptr;
  Json result = Json::object();
  // Null when the state has no character or its character has no "id".
  result["current"] = current_id ? *current_id : Json(nullptr);
  result["characters"] = std::move(characters);
  return result;
}

ToolOutcome switch_character(const ToolCall& call) {
  auto id = require_string_arg(call.args, "id");
  if (!id) return fail(id.error());
  std::vector<std::string> ids;
  for (const auto& character : call.host.list_installed_characters()) ids.push_back(character.id);
  // Checked before check_listed, so an empty install list gets its own message instead of "This
  // character has no characters.".
  if (ids.empty()) return fail("No characters are installed yet.");
  if (auto ok = check_listed("character", *id, ids); !ok) return fail(ok.error());
  // Selected only once the id is known to be installed; the host's error text passes through
  // unchanged.
  if (auto selected = call.host.select_character(*id); !selected) return fail(selected.error());
  return Json{{"character", *id}};
}

ToolOutcome design_character(const ToolCall& call) {
  auto spec = build_design_spec(call.args);
  if (!spec) return fail(spec.error());
  // The name is read before the spec is moved into the command, since the answer needs it
  // afterwards.
  const std::string name = (*spec)["name"].get<std::string>();
  Json design = command("design");
  design["spec"] = std::move(*spec);
  design["save"] = true;
  // Answered once the design is stored and chosen: "designing" then names a character that exists.
  if (auto saved = call.host.save_design(design, name); !saved) return fail(saved.error());
  Json result = Json::object();
  result["designing"] = name;
  result["note"] = "The character appears in a moment. Call get_character to confirm and to see what can still be changed.";
  return result;
}

ToolOutcome trigger_event(const ToolCall& call) {
  auto name = require_string_arg(call.args, "name");
  if (!name) return fail(name.error());
  // The name is cleaned with a limit of 40, and a name left empty is refused; a missing or
  // non-string "text" is raised as an empty string.
  std::string cleaned = live::sanitize_text(*name, 40);
  if (cleaned.empty()) return fail("\"name\" is empty.");
  const Json* text = member(call.args, "text");
  call.host.raise_custom_event(cleaned, text && text->is_string() ? text->get<std::string>() : std::string());
  return Json{{"raised", cleaned}};
}

// needs_character makes dispatch refuse the tool until the reported state names a character.
struct ToolEntry {
  std::string_view name;
  bool needs_character;
  ToolOutcome (*run)(const ToolCall&);
};

// Searched in order by exact name; each name appears once, so the first match is the only one.
constexpr ToolEntry TOOLS[] = {
    {"get_character", true, get_character},       {"set_expression", true, set_expression},
    {"play_motion", true, play_motion},           {"set_outfit", true, set_outfit},
    {"set_color", true, set_color},               {"set_parameter", true, set_parameter},
    {"say", false, say},                          {"list_characters", false, list_characters},
    {"switch_character", false, switch_character}, {"design_character", false, design_character},
    {"trigger_event", false, trigger_event},
};

// A missing "character" and an explicit null both count as none loaded.
bool character_loaded(const Json& state) {
  const Json* character = member(state, "character");
  return character && !character->is_null();
}

}  // namespace

ToolOutcome call_tool(const live::McpHost& host, std::string_view name, const Json& arguments) {
  // Read once into a local copy shared by the gate and the tool, so both see the same state.
  const Json state = host.read_reported_state();
  for (const auto& tool : TOOLS) {
    if (tool.name != name) continue;
    if (tool.needs_character && !character_loaded(state)) return fail(NOT_LOADED);
    return tool.run(ToolCall{host, state, arguments});
  }
  // The unknown name is cleaned with a limit of 40 before it is echoed back.
  return fail("Unknown tool \"" + live::sanitize_text(name, 40) + "\".");
}

}  // namespace vellora::mcp
