// Each tool: (reported state, arguments) -> (result text, error flag, what the host was asked to do).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_mcp_host.hpp"
#include "mcp/tools.hpp"

namespace vellora::mcp {
namespace {

using testing::FakeMcpHost;
using testing::sample_state;

// One row of the table-driven tool tests. `text` holds the compacted success JSON or the error
// message, and `effect` must equal what effects_of prints for this case's host, character for
// character.
struct ToolCase {
  std::string label;
  Json state;
  std::string tool;
  std::string args;    // JSON object text
  std::string text;    // expected result text
  bool is_error;
  std::string effect;  // "" for none; else "command <json>", "select <id>" or "custom <name>|<text>"
};

// Everything the host was asked, one line each.
std::string effects_of(const FakeMcpHost& host) {
  // Joins every host request into one string so that a single EXPECT_EQ checks all of them.
  // Requests are grouped by kind: commands first, then selections, then custom events. The order a
  // tool made requests in across kinds is therefore not checked.
  std::string out;
  // Commands are compacted so that expected effects can be written as exact JSON text, e.g.
  // `command {"type":"motion","id":"wave"}`.
  for (const auto& command : host.commands()) out += "command " + compact(command) + "\n";
  for (const auto& id : host.selected()) out += "select " + id + "\n";
  for (const auto& custom : host.customs()) out += "custom " + custom.name + "|" + custom.text + "\n";
  // Removes the trailing line feed. A single request then compares equal to "command ..." with no
  // "\n", and a host that was asked nothing gives "", which matches a case's empty effect.
  if (!out.empty()) out.pop_back();
  return out;
}

// Each case builds its own FakeMcpHost from its state, so requests and state reads from one case
// cannot carry into the next.
void run_cases(const std::vector<ToolCase>& cases) {
  for (const auto& c : cases) {
    // All cases share the same EXPECT lines below, so the trace adds tool and label to any failure
    // to show which row broke.
    SCOPED_TRACE(c.tool + ": " + c.label);
    FakeMcpHost host(c.state);
    ToolOutcome outcome = call_tool(host, c.tool, Json::parse(c.args));
    // On success the result is compacted, so expectations follow compact's number form: whole
    // doubles print as 30.0, while integers sent inside design shapes keep their type only until
    // the tool turns them into 1.0. On failure the error message itself is compared.
    EXPECT_EQ(outcome ? compact(*outcome) : outcome.error(), c.text);
    // The outcome kind is checked on its own, because the compared text alone does not show
    // whether it came from the value or the error.
    EXPECT_EQ(!outcome.has_value(), c.is_error);
    // Every failing case in these tables expects "", so a refused call must not ask the host for
    // anything.
    EXPECT_EQ(effects_of(host), c.effect);
    // Holds for every row here: unknown tool names, argument errors, NO_STATE, and tools such as
    // say that succeed without a character.
    EXPECT_EQ(host.state_reads(), 1);  // the state is read once per call
  }
}

// A null state stands for a host that has reported nothing yet. Tools that need a character answer
// "No character is loaded yet.", while say, list_characters, design_character and trigger_event
// still succeed in the cases below.
const Json NO_STATE = nullptr;
// A character with only an id: no expressions, motions, slots, palette, parameters or installed
// list. It reaches each tool's "This character has no ..." branch.
const Json BARE = Json::parse(R"({"character":{"id":"x"}})");
// The fixed note that follows the name in every successful design_character result.
const std::string NOTE =
    "The character appears in a moment. Call get_character to confirm and to see what can still be changed.";

// get_character returns the reported state whole and ignores its arguments. A missing state and a
// state whose character is null give the same error.
TEST(McpTools, GetCharacter) {
  // This state has expressions but a null character, which shows that the loaded check looks at
  // "character" and not at the other fields.
  const Json unloaded = Json::parse(R"({"character":null,"expressions":[{"id":"smile"}]})");
  run_cases({
      {"whole state", sample_state(), "get_character", "{}", compact(sample_state()), false, ""},
      {"ignores arguments", BARE, "get_character", R"({"x":1})", R"({"character":{"id":"x"}})", false, ""},
      {"no report yet", NO_STATE, "get_character", "{}", "No character is loaded yet.", true, ""},
      {"character null", unloaded, "get_character", "{}", "No character is loaded yet.", true, ""},
  });
}

// The rows pin down several rules. seconds is clamped to 0.5–600 and always sent as a float (3
// becomes 3.0). A non-number seconds becomes null instead of an error. "neutral" and "none" clear
// the expression even for a character with no expressions, but only in lower case. Errors are
// checked in this order: no state, then "expression" not a string, then no expressions, then
// unknown id.
TEST(McpTools, SetExpression) {
  // 60 characters, of which the error message quotes only the first 40, as the "long unknown id is
  // cut" row expects.
  const std::string long_id(60, 'x');
  run_cases({
      {"listed", sample_state(), "set_expression", R"({"expression":"smile"})",
       R"({"expression":"smile","seconds":null})", false,
       R"(command {"type":"expression","id":"smile","seconds":null})"},
      {"seconds below range", sample_state(), "set_expression", R"({"expression":"smile","seconds":0.1})",
       R"({"expression":"smile","seconds":0.5})", false,
       R"(command {"type":"expression","id":"smile","seconds":0.5})"},
      {"seconds above range", sample_state(), "set_expression", R"({"expression":"wink","seconds":1000})",
       R"({"expression":"wink","seconds":600.0})", false,
       R"(command {"type":"expression","id":"wink","seconds":600.0})"},
      {"whole seconds as float", sample_state(), "set_expression", R"({"expression":"wink","seconds":3})",
       R"({"expression":"wink","seconds":3.0})", false,
       R"(command {"type":"expression","id":"wink","seconds":3.0})"},
      {"seconds as a string", sample_state(), "set_expression", R"({"expression":"smile","seconds":"5"})",
       R"({"expression":"smile","seconds":null})", false,
       R"(command {"type":"expression","id":"smile","seconds":null})"},
      {"neutral clears without expressions", BARE, "set_expression", R"({"expression":"neutral","seconds":5})",
       R"({"expression":null})", false, R"(command {"type":"expression","id":null})"},
      {"none clears", sample_state(), "set_expression", R"({"expression":"none"})", R"({"expression":null})", false,
       R"(command {"type":"expression","id":null})"},
      {"capitalised Neutral is an id", sample_state(), "set_expression", R"({"expression":"Neutral"})",
       R"(Unknown expression "Neutral". Available: smile, wink.)", true, ""},
      {"long unknown id is cut", sample_state(), "set_expression", R"({"expression":")" + long_id + R"("})",
       "Unknown expression \"" + std::string(40, 'x') + "\". Available: smile, wink.", true, ""},
      {"no expressions", BARE, "set_expression", R"({"expression":"smile"})", "This character has no expressions.",
       true, ""},
      {"not a string", sample_state(), "set_expression", R"({"expression":5})", R"("expression" must be a string.)",
       true, ""},
      {"missing", sample_state(), "set_expression", "{}", R"("expression" must be a string.)", true, ""},
      {"no state before arguments", NO_STATE, "set_expression", "{}", "No character is loaded yet.", true, ""},
  });
}

// The id must sit under "motion"; a "wave" sent under "id" counts as missing. The Available list
// follows the order the state lists motions in.
TEST(McpTools, PlayMotion) {
  run_cases({
      {"listed", sample_state(), "play_motion", R"({"motion":"wave"})", R"({"playing":"wave"})", false,
       R"(command {"type":"motion","id":"wave"})"},
      {"unknown", sample_state(), "play_motion", R"({"motion":"jump"})",
       R"(Unknown motion "jump". Available: wave, nod.)", true, ""},
      {"no motions", BARE, "play_motion", R"({"motion":"wave"})", "This character has no motions.", true, ""},
      {"missing", sample_state(), "play_motion", R"({"id":"wave"})", R"("motion" must be a string.)", true, ""},
      {"no state", NO_STATE, "play_motion", R"({"motion":"wave"})", "No character is loaded yet.", true, ""},
  });
}

// Checks run in this order: slots present, then both arguments are strings, then the slot is
// known, then that slot has variants, then the variant is known. That is why "hat" with no variant
// reports the variant type first, and why "badge" passes the slot check but has no variants. The
// listed variants include "none".
TEST(McpTools, SetOutfit) {
  run_cases({
      {"listed", sample_state(), "set_outfit", R"({"slot":"headwear","variant":"cap"})",
       R"({"slot":"headwear","variant":"cap"})", false, R"(command {"type":"slot","slot":"headwear","variant":"cap"})"},
      {"slot without variants", sample_state(), "set_outfit", R"({"slot":"badge","variant":"gold"})",
       "This character has no variants.", true, ""},
      {"unknown slot", sample_state(), "set_outfit", R"({"slot":"hat","variant":"cap"})",
       R"(Unknown slot "hat". Available: headwear, badge.)", true, ""},
      {"unknown variant", sample_state(), "set_outfit", R"({"slot":"headwear","variant":"crown"})",
       R"(Unknown variant "crown". Available: none, cap.)", true, ""},
      {"variant checked as a string first", sample_state(), "set_outfit", R"({"slot":"hat"})",
       R"("variant" must be a string.)", true, ""},
      {"no slots", BARE, "set_outfit", R"({"slot":"a","variant":"b"})", "This character has no slots.", true, ""},
      {"no state", NO_STATE, "set_outfit", R"({"slot":"a","variant":"b"})", "No character is loaded yet.", true, ""},
  });
}

// A non-string value is rejected even when the key is unknown; the key is checked next, then the
// value's form. "red" with an unknown key therefore reports the key. A valid value is "#" plus six
// hex digits of either case, sent exactly as given; "default" is sent as null.
TEST(McpTools, SetColor) {
  run_cases({
      {"upper-case hex sent as given", sample_state(), "set_color", R"({"color":"fur","value":"#AABBCC"})",
       R"({"color":"fur","value":"#AABBCC"})", false, R"(command {"type":"color","key":"fur","value":"#AABBCC"})"},
      {"default restores", sample_state(), "set_color", R"({"color":"outfit","value":"default"})",
       R"({"color":"outfit","value":null})", false, R"(command {"type":"color","key":"outfit","value":null})"},
      {"four characters", sample_state(), "set_color", R"({"color":"fur","value":"#abc"})",
       R"("value" must look like #rrggbb, or be "default".)", true, ""},
      {"seven characters without #", sample_state(), "set_color", R"({"color":"fur","value":"aabbcc0"})",
       R"("value" must look like #rrggbb, or be "default".)", true, ""},
      {"not hex digits", sample_state(), "set_color", R"({"color":"fur","value":"#gg0000"})",
       R"("value" must look like #rrggbb, or be "default".)", true, ""},
      {"unknown key before the value's form", sample_state(), "set_color", R"({"color":"nose","value":"red"})",
       R"(Unknown colour "nose". Available: fur, outfit.)", true, ""},
      {"value must still be a string", sample_state(), "set_color", R"({"color":"nose","value":5})",
       R"("value" must be a string.)", true, ""},
      {"no palette", BARE, "set_color", R"({"color":"fur","value":"#000000"})", "This character has no colours.",
       true, ""},
      {"no state", NO_STATE, "set_color", R"({"color":"fur","value":"#000000"})", "No character is loaded yet.", true,
       ""},
  });
}

// Ranges are inclusive (30 passes, 30.001 fails). A parameter without limits gets -1 to 1. Limits
// print in shortest form ("-30", "0.25"). Only the lower-case string "release" is accepted besides
// numbers, and it is sent as null. Booleans and a missing value give the same message.
TEST(McpTools, SetParameter) {
  // A one-parameter state with fractional limits, showing that the range message prints -0.5 and
  // 0.25 as they are instead of rounded or padded.
  const Json fractional = Json::parse(R"({"character":{},"params":[{"id":"lean","min":-0.5,"max":0.25}]})");
  run_cases({
      {"value at max", sample_state(), "set_parameter", R"({"parameter":"headYaw","value":30})",
       R"({"parameter":"headYaw","value":30.0})", false, R"(command {"type":"param","id":"headYaw","value":30.0})"},
      {"value at min", sample_state(), "set_parameter", R"({"parameter":"headYaw","value":-30})",
       R"({"parameter":"headYaw","value":-30.0})", false, R"(command {"type":"param","id":"headYaw","value":-30.0})"},
      {"just above max", sample_state(), "set_parameter", R"({"parameter":"headYaw","value":30.001})",
       R"("headYaw" ranges from -30 to 30.)", true, ""},
      {"fractional range in the message", fractional, "set_parameter", R"({"parameter":"lean","value":0.3})",
       R"("lean" ranges from -0.5 to 0.25.)", true, ""},
      {"missing range is -1 to 1", sample_state(), "set_parameter", R"({"parameter":"noRange","value":1})",
       R"({"parameter":"noRange","value":1.0})", false, R"(command {"type":"param","id":"noRange","value":1.0})"},
      {"missing range refuses 1.5", sample_state(), "set_parameter", R"({"parameter":"noRange","value":1.5})",
       R"("noRange" ranges from -1 to 1.)", true, ""},
      {"release", sample_state(), "set_parameter", R"({"parameter":"mouthOpen","value":"release"})",
       R"({"parameter":"mouthOpen","value":null})", false, R"(command {"type":"param","id":"mouthOpen","value":null})"},
      {"true", sample_state(), "set_parameter", R"({"parameter":"mouthOpen","value":true})",
       R"("value" must be a number, or "release".)", true, ""},
      {"Release", sample_state(), "set_parameter", R"({"parameter":"mouthOpen","value":"Release"})",
       R"("value" must be a number, or "release".)", true, ""},
      {"missing value", sample_state(), "set_parameter", R"({"parameter":"mouthOpen"})",
       R"("value" must be a number, or "release".)", true, ""},
      {"unknown parameter", sample_state(), "set_parameter", R"({"parameter":"tail","value":0})",
       R"(Unknown parameter "tail". Available: headYaw, mouthOpen, noRange.)", true, ""},
      {"no params", BARE, "set_parameter", R"({"parameter":"x","value":0})", "This character has no parameters.", true,
       ""},
      {"no state", NO_STATE, "set_parameter", R"({"parameter":"x","value":0})", "No character is loaded yet.", true,
       ""},
  });
}

// say runs even with no state. seconds defaults to 4, is clamped to 1–15, and falls back to 4 when
// not a number. Runs of white space collapse to one space and the ends are trimmed before the
// 200-unit cut.
TEST(McpTools, Say) {
  // The 300-character text must come back as exactly its first 200 characters.
  const std::string long_text(300, 'a');
  const std::string cut(200, 'a');
  run_cases({
      {"default seconds", NO_STATE, "say", R"({"text":"hi"})", R"({"said":"hi","seconds":4.0})", false,
       R"(command {"type":"say","text":"hi","seconds":4.0})"},
      {"seconds clamped to 15", sample_state(), "say", R"({"text":"hi","seconds":30})", R"({"said":"hi","seconds":15.0})",
       false, R"(command {"type":"say","text":"hi","seconds":15.0})"},
      {"seconds clamped to 1", sample_state(), "say", R"({"text":"hi","seconds":0})", R"({"said":"hi","seconds":1.0})",
       false, R"(command {"type":"say","text":"hi","seconds":1.0})"},
      {"seconds as a string gives 4", sample_state(), "say", R"({"text":"hi","seconds":"9"})",
       R"({"said":"hi","seconds":4.0})", false, R"(command {"type":"say","text":"hi","seconds":4.0})"},
      {"white space collapsed", sample_state(), "say", R"({"text":"  hello\n\tworld  "})",
       R"({"said":"hello world","seconds":4.0})", false, R"(command {"type":"say","text":"hello world","seconds":4.0})"},
      {"300 characters cut to 200", sample_state(), "say", R"({"text":")" + long_text + R"("})",
       R"({"said":")" + cut + R"(","seconds":4.0})", false,
       R"(command {"type":"say","text":")" + cut + R"(","seconds":4.0})"},
      {"only spaces", sample_state(), "say", R"({"text":"   "})", R"("text" is empty.)", true, ""},
      {"missing", sample_state(), "say", "{}", R"("text" must be a string.)", true, ""},
  });
}

// The bubble shows the first 200 UTF-16 units, never half an emoji, trimmed: the answer says the same.
TEST(McpTools, SayAnswersWhatTheBubbleShows) {
  // Concatenates `piece` `times` times, used to build the long inputs and their expected cuts.
  auto repeat = [](std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
  };
  const std::string grin = "\xF0\x9F\x98\x80";  // U+1F600, two UTF-16 units
  // Each row gives the text sent and the exact text expected back. It is compared with both the
  // answer and the command sent to the host.
  const struct {
    std::string label, text, said;
  } cases[] = {
      {"ASCII", repeat("a", 250), repeat("a", 200)},
      {"emoji count two units each", repeat(grin, 250), repeat(grin, 100)},
      {"a cut through an emoji drops all of it", "a" + repeat(grin, 150), "a" + repeat(grin, 99)},
      {"a space at the cut is trimmed", repeat("a", 199) + " b", repeat("a", 199)},
      {"accents are one unit each", repeat("\xC3\xA9", 210), repeat("\xC3\xA9", 200)},
  };
  // Worked counts: 250 emoji at two units each keep 100 (200 units). "a" plus 150 emoji keeps "a"
  // and 99 emoji: 1 + 198 = 199 units, because a 100th emoji would reach 201 and is dropped whole.
  // 199 "a" plus " b" is cut after the space, and trimming leaves 199 "a". 210 two-byte accents
  // keep 200, since each is one unit.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    FakeMcpHost host(sample_state());
    ToolOutcome outcome = call_tool(host, "say", Json{{"text", c.text}});
    // An ASSERT inside this loop returns from the whole test, so a failure skips the remaining
    // rows.
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ((*outcome)["said"], c.said);
    // Guards the [0] index on the next line, and shows that say sends exactly one command.
    ASSERT_EQ(host.commands().size(), 1u);
    EXPECT_EQ(host.commands()[0]["text"], c.said);
  }
}

TEST(McpTools, ListAndSwitchCharacters) {
  FakeMcpHost refusing(sample_state());
  // The fake will refuse any selection with this message.
  refusing.fail_selection_with("settings are too large");
  ToolOutcome refused = call_tool(refusing, "switch_character", Json::parse(R"({"id":"vask.bolt"})"));
  ASSERT_FALSE(refused);
  // The host's refusal text becomes the tool error unchanged.
  EXPECT_EQ(refused.error(), "settings are too large");
  // The selection was still requested with the given id, so the refusal came from the host and not
  // from the tool's own checks.
  EXPECT_EQ(refusing.selected(), std::vector<std::string>{"vask.bolt"});

  // list_characters succeeds with no state and reports a null current id and an empty list.
  // switch_character sends a selection only for an installed id, and lists the installed ids in
  // state order when the id is unknown.
  run_cases({
      {"installed list", sample_state(), "list_characters", "{}",
       R"({"current":"vask.miso","characters":[{"id":"vask.miso","name":"Miso"},{"id":"vask.bolt","name":"Bolt"}]})",
       false, ""},
      {"nothing reported", NO_STATE, "list_characters", "{}", R"({"current":null,"characters":[]})", false, ""},
      {"switch", sample_state(), "switch_character", R"({"id":"vask.bolt"})", R"({"character":"vask.bolt"})", false,
       "select vask.bolt"},
      {"unknown id lists installed ids", sample_state(), "switch_character", R"({"id":"vask.kuro"})",
       R"(Unknown character "vask.kuro". Available: vask.miso, vask.bolt.)", true, ""},
      {"nothing installed", BARE, "switch_character", R"({"id":"vask.miso"})", "No characters are installed yet.",
       true, ""},
      {"id not a string", sample_state(), "switch_character", R"({"id":1})", R"("id" must be a string.)", true, ""},
  });
}

TEST(McpTools, DesignCharacter) {
  FakeMcpHost refusing(NO_STATE);
  // A refused design is passed back as the tool error with the host's own message.
  refusing.fail_designs_with("No character is loaded yet.");
  ToolOutcome refused = call_tool(refusing, "design_character", Json::parse(R"({"name":"Pip"})"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "No character is loaded yet.");

  // A 50-character name is cut to its first 40.
  const std::string long_name(50, 'n');
  const std::string cut(40, 'n');
  const std::string grin = "\xF0\x9F\x98\x80";
  std::string emoji_name, emoji_cut;
  // 25 emoji are 50 UTF-16 units. The 40-unit cut keeps 20 of them.
  for (int i = 0; i < 25; ++i) emoji_name += grin;
  for (int i = 0; i < 20; ++i) emoji_cut += grin;
  // The rows show that the spec is always written in the order name, ears, markings, cheekFluff,
  // shape, colors, whatever order the arguments came in. cheek_fluff is renamed, unknown arguments
  // are dropped, null members are skipped, and colors is always present ({} by default). Within
  // shape and colors the expected text keeps the order sent, and shape numbers become floats.
  // Sizes have their own ranges (head 0.9–1.15, body 0.85–1.25), and colour values must be
  // #rrggbb, with no "default".
  run_cases({
      {"a name keeps the 40 UTF-16 units the page keeps", NO_STATE, "design_character",
       R"({"name":")" + emoji_name + R"("})", R"({"designing":")" + emoji_cut + R"(","note":")" + NOTE + R"("})", false,
       R"(command {"type":"design","spec":{"name":")" + emoji_cut + R"(","colors":{}},"save":true})"},
      {"name only: empty colours", NO_STATE, "design_character", R"({"name":"Pip"})",
       R"({"designing":"Pip","note":")" + NOTE + R"("})", false,
       R"(command {"type":"design","spec":{"name":"Pip","colors":{}},"save":true})"},
      {"design members in their fixed order", sample_state(), "design_character",
       R"({"colors":{"trim":"#ABCDEF","fur":"#000000"},"shape":{"tail":1.4,"head":1},"cheek_fluff":true,)"
       R"("markings":"spots","ears":"cat","name":"Pip","unknown":1})",
       R"({"designing":"Pip","note":")" + NOTE + R"("})", false,
       R"(command {"type":"design","spec":{"name":"Pip","ears":"cat","markings":"spots","cheekFluff":true,)"
       R"("shape":{"tail":1.4,"head":1.0},"colors":{"trim":"#ABCDEF","fur":"#000000"}},"save":true})"},
      {"nulls are skipped, an empty shape kept", NO_STATE, "design_character",
       R"({"name":"A","ears":null,"cheek_fluff":null,"shape":{},"colors":null})",
       R"({"designing":"A","note":")" + NOTE + R"("})", false,
       R"(command {"type":"design","spec":{"name":"A","shape":{},"colors":{}},"save":true})"},
      {"long name cut to 40", NO_STATE, "design_character", R"({"name":")" + long_name + R"("})",
       R"({"designing":")" + cut + R"(","note":")" + NOTE + R"("})", false,
       R"(command {"type":"design","spec":{"name":")" + cut + R"(","colors":{}},"save":true})"},
      {"ears wolf", NO_STATE, "design_character", R"({"name":"A","ears":"wolf"})",
       R"("ears" must be one of: fox, cat, bunny, bear, mouse, dog.)", true, ""},
      {"option of another type", NO_STATE, "design_character", R"({"name":"A","hair":1})",
       R"("hair" must be one of: tuft, none, fringe, spikes, pigtails.)", true, ""},
      {"cheek fluff not boolean", NO_STATE, "design_character", R"({"name":"A","cheek_fluff":"yes"})",
       R"("cheek_fluff" must be true or false.)", true, ""},
      {"shape not an object", NO_STATE, "design_character", R"({"name":"A","shape":[1]})",
       R"("shape" must be an object.)", true, ""},
      {"shape neck", NO_STATE, "design_character", R"({"name":"A","shape":{"neck":1}})",
       R"(Unknown size "neck". Available: head, body, ears, tail, eyes.)", true, ""},
      {"head 2", NO_STATE, "design_character", R"({"name":"A","shape":{"head":2}})",
       R"(Size "head" must be a number from 0.9 to 1.15.)", true, ""},
      {"body as a string", NO_STATE, "design_character", R"({"name":"A","shape":{"body":"1"}})",
       R"(Size "body" must be a number from 0.85 to 1.25.)", true, ""},
      {"colours not an object", NO_STATE, "design_character", R"({"name":"A","colors":"red"})",
       R"("colors" must be an object.)", true, ""},
      {"unknown colour", NO_STATE, "design_character", R"({"name":"A","colors":{"nose":"#000000"}})",
       R"(Unknown colour "nose". Available: fur, hair, cream, paws, outfit, trim, iris, accent, extra.)", true, ""},
      {"bad colour value", NO_STATE, "design_character", R"({"name":"A","colors":{"fur":"#00000"}})",
       R"(Colour "fur" must look like #rrggbb.)", true, ""},
      {"name of spaces", NO_STATE, "design_character", R"({"name":"   "})", R"("name" is empty.)", true, ""},
      {"name missing", NO_STATE, "design_character", R"({"ears":"cat"})", R"("name" must be a string.)", true, ""},
  });
}

// The event name has its white space collapsed, is trimmed and is cut to 40 characters, while text
// is passed exactly as sent; with no text the custom request ends in "|". Tool names are matched
// case-sensitively, and an unknown name is echoed cut to 40.
TEST(McpTools, TriggerEventAndUnknownTools) {
  // 50 characters, of which both the answer and the custom request keep 40.
  const std::string long_name(50, 'e');
  run_cases({
      {"without text", NO_STATE, "trigger_event", R"({"name":"wave"})", R"({"raised":"wave"})", false, "custom wave|"},
      {"text passed as sent", NO_STATE, "trigger_event", R"({"name":" party\ttime ","text":"  hi  "})",
       R"({"raised":"party time"})", false, "custom party time|  hi  "},
      {"long name cut", NO_STATE, "trigger_event", R"({"name":")" + long_name + R"("})",
       R"({"raised":")" + std::string(40, 'e') + R"("})", false, "custom " + std::string(40, 'e') + "|"},
      {"name of spaces", NO_STATE, "trigger_event", R"({"name":"   "})", R"("name" is empty.)", true, ""},
      {"capitalised tool name", sample_state(), "Say", R"({"text":"hi"})", R"(Unknown tool "Say".)", true, ""},
      {"long tool name cut", NO_STATE, std::string(60, 't'), "{}", "Unknown tool \"" + std::string(40, 't') + "\".",
       true, ""},
  });
}

}  // namespace
}  // namespace vellora::mcp
