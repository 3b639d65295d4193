/*
 * Writes JSON text with its own writer rather than the library's dump. write_value walks the value
 * recursively, write_string escapes strings, newline adds indentation only in pretty mode, and
 * format_double renders floats. pretty_json and compact_json differ only in the indent they pass
 * (2 or -1). The size limit is checked before each member and before closing, so text past the
 * limit stops there, without its closing brackets.
 */
#include "core/json_text.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace vellora::core {
namespace {

void write_string(std::string& out, const std::string& text) {
  out.push_back('"');
  // Reading bytes as unsigned char makes UTF-8 bytes (0x80 and up) compare above 0x20, so they are
  // copied unchanged.
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        if (c < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
          out += escaped;
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  out.push_back('"');
}

void newline(std::string& out, int indent, int depth) {
  if (indent < 0) return;
  out.push_back('\n');
  // Indent times depth spaces: at depth 2 with indent 2, four spaces.
  out.append(static_cast<size_t>(indent * depth), ' ');
}

// indent < 0: compact. Members are no longer written once `out` is longer than `stop_after`.
void write_value(std::string& out, const nlohmann::ordered_json& value, int indent, int depth, std::size_t stop_after) {
  using Type = nlohmann::ordered_json::value_t;
  switch (value.type()) {
    case Type::object: {
      if (value.empty()) {
        out += "{}";
        return;
      }
      out.push_back('{');
      bool first = true;
      for (const auto& [key, member] : value.items()) {
        // The check runs before each member, so the member that crosses the limit is finished, and
        // nothing follows it, not even the closing brace.
        if (out.size() > stop_after) return;
        if (!first) out.push_back(',');
        first = false;
        newline(out, indent, depth + 1);
        write_string(out, key);
        out += indent < 0 ? ":" : ": ";
        write_value(out, member, indent, depth + 1, stop_after);
      }
      if (out.size() > stop_after) return;
      newline(out, indent, depth);
      out.push_back('}');
      return;
    }
    case Type::array: {
      if (value.empty()) {
        out += "[]";
        return;
      }
      out.push_back('[');
      bool first = true;
      for (const auto& element : value) {
        if (out.size() > stop_after) return;
        if (!first) out.push_back(',');
        first = false;
        newline(out, indent, depth + 1);
        write_value(out, element, indent, depth + 1, stop_after);
      }
      if (out.size() > stop_after) return;
      newline(out, indent, depth);
      out.push_back(']');
      return;
    }
    case Type::string: write_string(out, value.get_ref<const std::string&>()); return;
    case Type::boolean: out += value.get<bool>() ? "true" : "false"; return;
    case Type::number_integer: out += std::to_string(value.get<std::int64_t>()); return;
    case Type::number_unsigned: out += std::to_string(value.get<std::uint64_t>()); return;
    case Type::number_float: out += format_double(value.get<double>()); return;
    case Type::null:
    // Binary and discarded values are written as null.
    case Type::binary:
    case Type::discarded: out += "null"; return;
  }
}

}  // namespace

std::string format_double(double value) {
  if (!std::isfinite(value)) return "null";  // JSON has no such number; parsed input never holds one
  // Shortest digits that read back to the same value, as d.ddde±XX.
  char buffer[64];
  // to_chars with no precision gives the shortest digits that read back to the same value; 0.35
  // gives "3.5e-01".
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  std::string scientific(buffer, end);
  std::string sign;
  if (scientific[0] == '-') {
    sign = "-";
    scientific.erase(0, 1);
  }
  const auto e = scientific.find('e');
  std::string digits = scientific.substr(0, e);
  const int exponent = std::stoi(scientific.substr(e + 1));
  // With the point erased only the significant digits remain: "3.5" becomes "35".
  if (digits.size() > 1) digits.erase(1, 1);  // drop the decimal point

  // Exponents below -4 or from 16 up take the exponent form: 1e16 gives "1e+16" and 1.5e-7 gives
  // "1.5e-07".
  if (exponent < -4 || exponent >= 16) {
    std::string out = sign + digits.substr(0, 1);
    if (digits.size() > 1) out += "." + digits.substr(1);
    char exponent_text[16];
    // The exponent always has a sign and at least two digits.
    std::snprintf(exponent_text, sizeof exponent_text, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    return out + exponent_text;
  }
  std::string out;
  if (exponent < 0) {
    // After "0." come -exponent-1 zeros: 0.35 (digits "35", exponent -1) gives "0.35", and 0.00012
    // (digits "12", exponent -4) gives "0.00012".
    out = "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
  } else if (static_cast<int>(digits.size()) <= exponent + 1) {
    // The digits end before the point, so zeros pad them and ".0" follows: 1.0 gives "1.0", and
    // 1200.0 (digits "12", exponent 3) gives "1200.0".
    out = digits + std::string(static_cast<size_t>(exponent + 1 - static_cast<int>(digits.size())), '0') + ".0";
  } else {
    // The point goes after exponent+1 digits: 12.5 (digits "125", exponent 1) gives "12.5".
    out = digits.substr(0, static_cast<size_t>(exponent + 1)) + "." + digits.substr(static_cast<size_t>(exponent + 1));
  }
  return sign + out;
}

std::string pretty_json(const nlohmann::ordered_json& value, std::size_t stop_after) {
  std::string out;
  write_value(out, value, 2, 0, stop_after);
  return out;
}

std::string compact_json(const nlohmann::ordered_json& value, std::size_t stop_after) {
  std::string out;
  write_value(out, value, -1, 0, stop_after);
  return out;
}

}  // namespace vellora::core
