#pragma once
// One part picture, read once and drawn at each size asked for.
#include <memory>
#include <string_view>

#include "painter/picture_job.hpp"
#include "painter/pixels.hpp"

namespace vellora::painter {

class Picture {
 public:
  virtual ~Picture() = default;
  // The picture stretched over width × height; null when memory ran out.
  virtual Surface draw(int width, int height) = 0;
};

// The picture, or null when its bytes are not a readable picture of that kind (or declare more
// pixels than any part is drawn at).
std::unique_ptr<Picture> open_picture(PictureKind kind, std::string_view bytes);

std::unique_ptr<Picture> open_svg(std::string_view text);
std::unique_ptr<Picture> open_png(std::string_view bytes);
std::unique_ptr<Picture> open_webp(std::string_view bytes);

// Raster pictures larger than this are not decoded: no part is drawn larger than 4096 on a side.
inline constexpr unsigned long long kMaxDecodedPixels = 4096ull * 4096;
// The longest side of a cairo surface: a picture within the pixels but longer on a side (40000 × 400)
// is readable, and still cannot be decoded into one.
inline constexpr unsigned long long kMaxSurfaceSide = 32767;

// Thrown for a readable picture that cannot be drawn here; the painter ends, naming no memory fault.
struct NotDrawable {};

}  // namespace vellora::painter
