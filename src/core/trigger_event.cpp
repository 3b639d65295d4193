/*
 * Turns a "trigger_event" JSON record into a live event. Only the record's shape and its "kind"
 * can make it fail. The other fields go through helpers that never fail: a user falls back to
 * "Viewer", a text to "" and an amount to a count from 1 to 4294967295. A missing or wrongly typed
 * field therefore still yields an event with those fallbacks.
 */
#include "core/trigger_event.hpp"

namespace vellora::core {
namespace {

using Json = nlohmann::ordered_json;

// An empty string counts as missing: {"user": ""} gives "Viewer".
std::string user_of(const Json& event) {
  auto found = event.find("user");
  if (found != event.end() && found->is_string() && !found->get_ref<const std::string&>().empty()) {
    return found->get<std::string>();
  }
  return "Viewer";
}

std::string text_of(const Json& event, const char* key) {
  auto found = event.find(key);
  return found != event.end() && found->is_string() ? found->get<std::string>() : std::string();
}

}  // namespace

// Examples: 5 gives 5; -5, 2.5 or "7" give 0 and then 1; 5000000000 is capped at 4294967295.
// Unsigned is tested first because an unsigned JSON number also counts as an integer.
std::uint32_t trigger_amount(const Json& event) {
  std::uint64_t amount = 0;
  auto found = event.find("amount");
  if (found != event.end()) {
    if (found->is_number_unsigned()) {
      amount = found->get<std::uint64_t>();
    } else if (found->is_number_integer() && found->get<std::int64_t>() >= 0) {
      amount = static_cast<std::uint64_t>(found->get<std::int64_t>());
    }
  }
  // The cap comes before the cast so that the narrowing to 32 bits cannot wrap.
  amount = std::min<std::uint64_t>(amount, 4294967295u);
  return static_cast<std::uint32_t>(std::max<std::uint64_t>(amount, 1));
}

Expected<live::LiveEvent> build_trigger_event(const Json& event) {
  if (!event.is_object()) return fail("unknown event");
  auto kind_member = event.find("kind");
  if (kind_member == event.end() || !kind_member->is_string()) return fail("unknown event");
  const std::string& kind = kind_member->get_ref<const std::string&>();
  using E = live::LiveEvent;
  if (kind == "chat") return E(E::Chat{user_of(event), text_of(event, "text"), true, true, true});
  if (kind == "follow") return E(E::Follow{user_of(event)});
  if (kind == "subscribe") return E(E::Subscribe{user_of(event), trigger_amount(event)});
  if (kind == "gift") return E(E::Gift{user_of(event), trigger_amount(event)});
  if (kind == "cheer") return E(E::Cheer{user_of(event), text_of(event, "text"), trigger_amount(event)});
  if (kind == "raid") return E(E::Raid{user_of(event), trigger_amount(event)});
  // A superchat's amount stays text from "amountText"; trigger_amount is not applied to it.
  if (kind == "superchat") return E(E::SuperChat{user_of(event), text_of(event, "amountText"), text_of(event, "text")});
  if (kind == "gesture") return E(E::Gesture{text_of(event, "name")});
  if (kind == "custom") return E(E::Custom{text_of(event, "name"), text_of(event, "text")});
  // The kind comparison is exact: "Chat" or " chat" end here.
  return fail("unknown event");
}

}  // namespace vellora::core
