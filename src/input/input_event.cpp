#include "input/input_event.hpp"

#include <algorithm>
#include <charconv>
#include <limits>
#include <cmath>
#include <ctime>
#include <type_traits>

namespace vellora::input {
namespace {

template <class Number>
void append_number(std::string& out, Number value) {
  if constexpr (std::is_floating_point_v<Number>) {
    if (!std::isfinite(value)) value = 0;  // JSON has no NaN or infinity
  }
  char buffer[64];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  (void)error;  // the buffer is large enough for every value of these types
  out.append(buffer, end);
}

// Names come from fixed tables of plain ASCII identifiers, so they need no escaping.
void append_field(std::string& out, const char* key, const std::string& text) {
  out += ",\"";
  out += key;
  out += "\":\"";
  out += text;
  out += '"';
}
template <class Number>
void append_field(std::string& out, const char* key, Number value) {
  out += ",\"";
  out += key;
  out += "\":";
  append_number(out, value);
}
void append_bool(std::string& out, const char* key, bool value) {
  out += ",\"";
  out += key;
  out += value ? "\":true" : "\":false";
}
void append_ts(std::string& out, std::uint64_t ts) {
  append_field(out, "ts", ts);
  out += '}';
}

}  // namespace

std::string to_json(const InputEvent& event) {
  std::string out;
  out.reserve(96);
  std::visit(
      [&out](const auto& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, KeyEvent>) {
          out += "{\"t\":\"k\"";
          append_field(out, "code", e.code);
          append_bool(out, "down", e.down);
        } else if constexpr (std::is_same_v<E, MouseMotionEvent>) {
          out += "{\"t\":\"m\"";
          append_field(out, "u", e.u);
          append_field(out, "v", e.v);
          append_field(out, "dx", e.dx);
          append_field(out, "dy", e.dy);
        } else if constexpr (std::is_same_v<E, MouseButtonEvent>) {
          out += "{\"t\":\"b\"";
          append_field(out, "button", e.button);
          append_bool(out, "down", e.down);
        } else if constexpr (std::is_same_v<E, GamepadAxesEvent>) {
          out += "{\"t\":\"ga\"";
          append_field(out, "lx", e.lx);
          append_field(out, "ly", e.ly);
          append_field(out, "rx", e.rx);
          append_field(out, "ry", e.ry);
        } else if constexpr (std::is_same_v<E, GamepadButtonEvent>) {
          out += "{\"t\":\"gb\"";
          append_field(out, "name", e.name);
          append_bool(out, "down", e.down);
        } else {
          out += "{\"t\":\"reset\"";
        }
        append_ts(out, e.ts);
      },
      event);
  return out;
}

std::uint64_t unix_millis_now() {
  timespec now{};
  if (clock_gettime(CLOCK_REALTIME, &now) != 0 || now.tv_sec < 0) return 0;
  return static_cast<std::uint64_t>(now.tv_sec) * 1000u + static_cast<std::uint64_t>(now.tv_nsec) / 1'000'000u;
}

std::int32_t saturating_add(std::int32_t sum, std::int64_t delta) {
  const std::int64_t wide = std::int64_t{sum} + delta;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(wide, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

}  // namespace vellora::input
