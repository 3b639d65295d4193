#pragma once
// The value tables of the design tool. The catalogue's enums and ranges and the tool's checks and
// messages are all built from these, and they mirror the designer kit's own tables value for value
// (ui/src/design-build/tool-tables.test.ts compares the two).
#include <array>
#include <string_view>

namespace vellora::mcp {

struct ShapeRange {
  std::string_view name;
  double min;
  double max;
};

inline constexpr std::array<std::string_view, 6> EARS_VALUES{"fox", "cat", "bunny", "bear", "mouse", "dog"};
inline constexpr std::array<std::string_view, 3> TAIL_VALUES{"fox", "cat", "pom"};
inline constexpr std::array<std::string_view, 4> OUTFIT_VALUES{"hoodie", "tee", "dress", "overalls"};
inline constexpr std::array<std::string_view, 5> HAIR_VALUES{"tuft", "none", "fringe", "spikes", "pigtails"};
inline constexpr std::array<std::string_view, 5> HEADWEAR_VALUES{"none", "headphones", "bow", "crown", "halo"};
inline constexpr std::array<std::string_view, 3> EYEWEAR_VALUES{"none", "glasses", "shades"};
inline constexpr std::array<std::string_view, 3> NECKWEAR_VALUES{"none", "scarf", "bell"};
inline constexpr std::array<std::string_view, 4> EMBLEM_VALUES{"none", "heart", "star", "bolt"};
inline constexpr std::array<std::string_view, 3> MARKINGS_VALUES{"none", "spots", "patch"};

struct DesignOptionRow {
  std::string_view key;
  const std::string_view* values;
  std::size_t count;
  constexpr const std::string_view* begin() const { return values; }
  constexpr const std::string_view* end() const { return values + count; }
};

// Key, then the allowed values, in table order.
inline constexpr std::array<DesignOptionRow, 9> TOOL_DESIGN_OPTIONS{{
    {"ears", EARS_VALUES.data(), EARS_VALUES.size()},
    {"tail", TAIL_VALUES.data(), TAIL_VALUES.size()},
    {"outfit", OUTFIT_VALUES.data(), OUTFIT_VALUES.size()},
    {"hair", HAIR_VALUES.data(), HAIR_VALUES.size()},
    {"headwear", HEADWEAR_VALUES.data(), HEADWEAR_VALUES.size()},
    {"eyewear", EYEWEAR_VALUES.data(), EYEWEAR_VALUES.size()},
    {"neckwear", NECKWEAR_VALUES.data(), NECKWEAR_VALUES.size()},
    {"emblem", EMBLEM_VALUES.data(), EMBLEM_VALUES.size()},
    {"markings", MARKINGS_VALUES.data(), MARKINGS_VALUES.size()},
}};

// Inclusive size ranges, as a fraction of the usual size.
inline constexpr std::array<ShapeRange, 5> TOOL_SHAPE_RANGES{{
    {"head", 0.9, 1.15},
    {"body", 0.85, 1.25},
    {"ears", 0.7, 1.4},
    {"tail", 0.7, 1.4},
    {"eyes", 0.8, 1.2},
}};

inline constexpr std::array<std::string_view, 9> TOOL_COLOUR_KEYS{"fur",   "hair", "cream",  "paws", "outfit",
                                                                  "trim",  "iris", "accent", "extra"};

}  // namespace vellora::mcp
