#pragma once
// JSON that comes from outside: one document whose arrays and objects nest at most MAX_JSON_DEPTH
// levels. The parser itself does not recurse, but copying, writing and comparing values do, so a
// deeper document would exhaust the stack later, far from where it came in. It is refused while it
// is parsed, before anything deeper than the limit has been built.
#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/expected.hpp"

namespace vellora {

// The same limit holds wherever JSON enters, back end and pages.
inline constexpr int MAX_JSON_DEPTH = 64;

enum class JsonRefusal { syntax, too_deep };

// The refusal's wording, for error texts: "JSON nested more than 64 levels deep".
inline std::string json_too_deep_text() {
  return "JSON nested more than " + std::to_string(MAX_JSON_DEPTH) + " levels deep";
}

namespace detail {

template <class BasicJson>
class DepthLimitedDomParser : public nlohmann::detail::json_sax_dom_parser<BasicJson> {
  using Base = nlohmann::detail::json_sax_dom_parser<BasicJson>;

 public:
  explicit DepthLimitedDomParser(BasicJson& root) : Base(root, /*allow_exceptions=*/false) {}
  bool start_object(std::size_t size) { return enter() && Base::start_object(size); }
  bool start_array(std::size_t size) { return enter() && Base::start_array(size); }
  bool end_object() { return --depth_, Base::end_object(); }
  bool end_array() { return --depth_, Base::end_array(); }
  bool too_deep() const { return too_deep_; }

 private:
  bool enter() {
    if (++depth_ <= MAX_JSON_DEPTH) return true;
    too_deep_ = true;
    return false;  // stops the parser at once
  }
  int depth_ = 0;
  bool too_deep_ = false;
};

}  // namespace detail

// One JSON value with nothing but white space around it, nested at most MAX_JSON_DEPTH levels.
template <class BasicJson = nlohmann::ordered_json>
Expected<BasicJson, JsonRefusal> parse_bounded_json(std::string_view text) {
  BasicJson value;
  detail::DepthLimitedDomParser<BasicJson> parser(value);
  if (BasicJson::sax_parse(text.begin(), text.end(), &parser)) return value;
  return Unexpected<JsonRefusal>{parser.too_deep() ? JsonRefusal::too_deep : JsonRefusal::syntax};
}

// The same, with a discarded value for either refusal (for callers that only tell good from bad).
template <class BasicJson = nlohmann::ordered_json>
BasicJson parse_bounded_json_or_discarded(std::string_view text) {
  auto parsed = parse_bounded_json<BasicJson>(text);
  return parsed ? std::move(*parsed) : BasicJson(BasicJson::value_t::discarded);
}

}  // namespace vellora
