/*
 * Builds the JSON answer for "tools/list" as an array of entries, each made by tool_schema from a
 * name, a description, a properties object and the required names. Most builders fill their
 * properties by hand. design_character takes its enum values, shape ranges and colour keys from
 * the tool_tables.hpp tables, so changes to those tables reach the schema without edits here. Each
 * top-level schema forbids properties it does not list, and so do the nested shape and colors
 * objects.
 */
#include "mcp/tool_catalogue.hpp"

#include "mcp/tool_tables.hpp"

namespace vellora::mcp {
namespace {

// With no description the property is just {"type": "string"}, with no description key.
Json string_prop(std::string_view description = {}) {
  Json prop = Json::object();
  prop["type"] = "string";
  if (!description.empty()) prop["description"] = description;
  return prop;
}

// Takes the values of the TOOL_DESIGN_OPTIONS entry whose key matches as the property's enum. With
// no matching entry the property is a free string, and if two entries match, the later one wins.
Json design_option_prop(std::string_view key, std::string_view description) {
  Json prop = Json::object();
  prop["type"] = "string";
  for (const auto& option : TOOL_DESIGN_OPTIONS) {
    if (option.key != key) continue;
    Json values = Json::array();
    // Iterating an option yields its values directly, and each is pushed as a JSON string.
    for (auto value : option) values.push_back(value);
    prop["enum"] = std::move(values);
  }
  if (!description.empty()) prop["description"] = description;
  return prop;
}

Json get_character_entry() {
  return tool_schema("get_character",
                     "Describe the character on screen: its expressions, motions, outfit slots, colours and "
                     "parameters, with their current values. Call this first to learn the ids the other tools "
                     "accept.",
                     Json::object(), {});
}

Json set_expression_entry() {
  Json props = Json::object();
  props["expression"] = string_prop("An expression id from get_character, or \"neutral\" to clear.");
  // The bounds are inclusive JSON Schema limits: a client that keeps to the schema sends from half
  // a second up to ten minutes.
  props["seconds"] = {{"type", "number"}, {"minimum", 0.5}, {"maximum", 600}};
  return tool_schema("set_expression",
                     "Show a facial expression. It stays until changed, or for `seconds` if given.", props,
                     {"expression"});
}

Json play_motion_entry() {
  Json props = Json::object();
  props["motion"] = string_prop("A motion id from get_character.");
  return tool_schema("play_motion", "Play a one-off motion such as a wave or a nod.", props, {"motion"});
}

Json set_outfit_entry() {
  Json props = Json::object();
  props["slot"] = string_prop();
  props["variant"] = string_prop();
  return tool_schema("set_outfit", "Change what the character wears in one outfit slot.", props,
                     {"slot", "variant"});
}

Json set_color_entry() {
  Json props = Json::object();
  props["color"] = string_prop("A colour key from get_character.");
  props["value"] = string_prop("#rrggbb, or \"default\" to restore the original.");
  return tool_schema("set_color", "Recolour part of the character.", props, {"color", "value"});
}

Json set_parameter_entry() {
  Json props = Json::object();
  props["parameter"] = string_prop();
  Json value = Json::object();
  value["description"] = "A number within the parameter's range, or \"release\".";
  Json release = Json::object();
  release["type"] = "string";
  release["enum"] = Json::array({"release"});
  // The value accepts any number or exactly the string "release". No numeric range is given here,
  // because each parameter has its own range, reported by get_character.
  value["oneOf"] = Json::array({Json{{"type", "number"}}, release});
  props["value"] = std::move(value);
  return tool_schema("set_parameter",
                     "Hold one rig parameter at a value, overriding tracking and idle motion. Pass \"release\" "
                     "as the value to let go.",
                     props, {"parameter", "value"});
}

Json say_entry() {
  Json props = Json::object();
  props["text"] = {{"type", "string"}, {"maxLength", 200}};
  props["seconds"] = {{"type", "number"}, {"minimum", 1}, {"maximum", 15}};
  return tool_schema("say", "Show a speech bubble above the character.", props, {"text"});
}

Json list_characters_entry() {
  return tool_schema("list_characters", "List the characters installed in the app.", Json::object(), {});
}

Json switch_character_entry() {
  Json props = Json::object();
  props["id"] = string_prop("A character id from list_characters.");
  return tool_schema("switch_character", "Put a different installed character on screen.", props, {"id"});
}

Json design_character_entry() {
  Json props = Json::object();
  props["name"] = string_prop("The character's name, up to 40 characters.");
  props["ears"] = design_option_prop("ears", "Which animal's ears.");
  props["tail"] = design_option_prop(
      "tail", "fox: bushy with a light tip. cat: long and thin. pom: a small round tuft.");
  props["cheek_fluff"] = {{"type", "boolean"}, {"description", "Tufts of fur on the cheeks."}};
  props["outfit"] = design_option_prop(
      "outfit",
      "hoodie (the default), tee: a T-shirt with short sleeves, dress: with puffed sleeves and a sash, "
      "overalls: over a long-sleeved shirt.");
  props["hair"] = design_option_prop(
      "hair",
      "tuft (the default): one tuft on top. fringe: locks on the forehead. spikes: a fan of spikes. "
      "pigtails: a tuft and a tail of hair on each side.");
  // Headwear passes an empty description, so its property holds only the type and the enum.
  props["headwear"] = design_option_prop("headwear", {});
  props["eyewear"] = design_option_prop("eyewear", "glasses: round, clear. shades: the same with dark lenses.");
  props["neckwear"] =
      design_option_prop("neckwear", "scarf: a scarf with one end hanging down. bell: a collar with a bell.");
  props["emblem"] = design_option_prop("emblem", "A shape on the chest of the hoodie, in the accent colour.");
  props["markings"] = design_option_prop("markings", "Darker fur on the face. spots: scattered. patch: round one eye.");

  Json shape = Json::object();
  shape["type"] = "object";
  // These ranges are written into the text by hand and are not read from TOOL_SHAPE_RANGES. A
  // change to the table needs this text changed as well.
  shape["description"] =
      "Sizes as a fraction of the usual one; 1 is usual. head 0.9-1.15, body (how round) 0.85-1.25, ears "
      "0.7-1.4, tail 0.7-1.4, eyes 0.8-1.2.";
  Json shape_props = Json::object();
  // Each shape range becomes a number property bounded by its own min and max. For example, a
  // range named "head" with 0.9 and 1.15 would give {"type": "number", "minimum": 0.9, "maximum":
  // 1.15}.
  for (const auto& range : TOOL_SHAPE_RANGES) {
    shape_props[std::string(range.name)] = {{"type", "number"}, {"minimum", range.min}, {"maximum", range.max}};
  }
  shape["properties"] = std::move(shape_props);
  shape["additionalProperties"] = false;
  props["shape"] = std::move(shape);

  Json colors = Json::object();
  colors["type"] = "object";
  colors["description"] =
      "Colours as #rrggbb. fur: body. hair: the hair, which is the colour of the fur when left out. cream: "
      "muzzle, inner ears and other light fur. paws: hands and feet. outfit: what it wears. trim: its hood, "
      "cuffs, sash or the overalls. iris: eyes. accent: small details, headwear and the emblem. extra: scarf "
      "and collar.";
  Json colour_props = Json::object();
  // Colour keys are typed only as strings. The #rrggbb form is stated in the description but not
  // enforced by the schema.
  for (auto key : TOOL_COLOUR_KEYS) colour_props[std::string(key)] = {{"type", "string"}};
  colors["properties"] = std::move(colour_props);
  colors["additionalProperties"] = false;
  props["colors"] = std::move(colors);

  // Only "name" is required; every other property, including the nested shape and colors objects,
  // may be left out.
  return tool_schema(
      "design_character",
      "Design a new 3D animal character and put it on screen. It is saved under its name; designing again "
      "with the same name replaces the earlier version. Anything left out keeps its default. Afterwards its "
      "colours and what it wears can still be changed with set_color and set_outfit; designing again under "
      "the same name changes anything else.",
      props, {"name"});
}

Json trigger_event_entry() {
  Json props = Json::object();
  props["name"] = {{"type", "string"}, {"maxLength", 40}};
  props["text"] = {{"type", "string"}, {"maxLength", 200}};
  return tool_schema("trigger_event",
                     "Raise a custom event. The user's own rules decide what, if anything, it does.", props,
                     {"name"});
}

}  // namespace

// Properties are taken by value and moved into the schema. Required names are copied in their
// given order, and an empty list gives "required": [].
Json tool_schema(std::string_view name, std::string_view description, Json properties,
                 const std::vector<std::string_view>& required) {
  Json names = Json::array();
  for (auto property : required) names.push_back(property);
  Json schema = Json::object();
  schema["type"] = "object";
  schema["properties"] = std::move(properties);
  schema["required"] = std::move(names);
  schema["additionalProperties"] = false;
  Json entry = Json::object();
  entry["name"] = name;
  entry["description"] = description;
  entry["inputSchema"] = std::move(schema);
  return entry;
}

Json list_tools() {
  // Every builder runs afresh on each call, and the order here is the order clients receive.
  return Json::array({get_character_entry(), set_expression_entry(), play_motion_entry(), set_outfit_entry(),
                      set_color_entry(), set_parameter_entry(), say_entry(), list_characters_entry(),
                      switch_character_entry(), design_character_entry(), trigger_event_entry()});
}

}  // namespace vellora::mcp
