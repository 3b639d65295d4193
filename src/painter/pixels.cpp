#include "painter/pixels.hpp"

#include <algorithm>
#include <cstddef>

namespace vellora::painter {
namespace {

std::uint32_t premultiply(std::uint8_t value, std::uint8_t alpha) { return (value * alpha + 127) / 255; }

}  // namespace

Surface new_surface(int width, int height) {
  Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  return surface;
}

Surface surface_from_rgba(const std::uint8_t* rgba, int width, int height) {
  Surface surface = new_surface(width, height);
  if (!surface) return nullptr;
  cairo_surface_flush(surface.get());
  unsigned char* data = cairo_image_surface_get_data(surface.get());
  const int stride = cairo_image_surface_get_stride(surface.get());
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + std::ptrdiff_t(y) * stride);
    const std::uint8_t* in = rgba + std::ptrdiff_t(y) * width * 4;
    for (int x = 0; x < width; ++x, in += 4) {
      const std::uint8_t a = in[3];
      row[x] = (std::uint32_t(a) << 24) | (premultiply(in[0], a) << 16) | (premultiply(in[1], a) << 8) | premultiply(in[2], a);
    }
  }
  cairo_surface_mark_dirty(surface.get());
  return surface;
}

std::string rgba_from_surface(cairo_surface_t* surface) {
  cairo_surface_flush(surface);
  const int width = cairo_image_surface_get_width(surface);
  const int height = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  std::string out(std::size_t(width) * height * 4, '\0');
  auto* o = reinterpret_cast<std::uint8_t*>(out.data());
  for (int y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + std::ptrdiff_t(y) * stride);
    for (int x = 0; x < width; ++x, o += 4) {
      const std::uint32_t pixel = row[x];
      const std::uint32_t a = pixel >> 24;
      if (a == 0) continue;  // already zero
      auto straight = [a](std::uint32_t premultiplied) { return std::uint8_t(std::min<std::uint32_t>(255, (premultiplied * 255 + a / 2) / a)); };
      o[0] = straight((pixel >> 16) & 0xff);
      o[1] = straight((pixel >> 8) & 0xff);
      o[2] = straight(pixel & 0xff);
      o[3] = std::uint8_t(a);
    }
  }
  return out;
}

}  // namespace vellora::painter
