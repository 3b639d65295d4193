/*
 * Moves pixels between cairo's premultiplied ARGB32 words and straight colour values. Decoders
 * fill a surface with straight B, G, R, A, premultiply converts it in place so cairo can draw it,
 * and write_rgba undoes the premultiplication on the way out as R, G, B, A bytes, a batch of rows
 * at a time. Both read the surface's own width, height and stride and flush before touching its
 * memory.
 */
#include "painter/pixels.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vellora::painter {
namespace {

// value × alpha / 255, rounded, without a division.
std::uint32_t times_alpha(std::uint32_t value, std::uint32_t alpha) {
  // For 200 × 100: product is 20128, plus 20128 >> 8 = 78 gives 20206, shifted to 78, matching
  // 20000 / 255 ≈ 78.4.
  const std::uint32_t product = value * alpha + 128;
  return (product + (product >> 8)) >> 8;
}

}  // namespace

Surface new_surface(int width, int height) {
  // cairo hands back an error surface rather than null when it cannot make one, so the status
  // decides; returning null passes that surface to the deleter.
  Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  return surface;
}

void premultiply(cairo_surface_t* surface) {
  // Flushed before the data is changed and marked dirty after, so cairo's view of the pixels
  // matches what was written.
  cairo_surface_flush(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < height; ++y) {
    // Rows are stride bytes apart, which can be more than width × 4.
    auto* row = reinterpret_cast<std::uint32_t*>(data + std::ptrdiff_t(y) * stride);
    for (int x = 0; x < width; ++x) {
      const std::uint32_t pixel = row[x], alpha = pixel >> 24;
      if (alpha == 255) continue;  // the same either way
      // A fully transparent pixel becomes all zero whatever colour the decoder wrote; straight red
      // 255 at alpha 128 becomes red 128.
      row[x] = alpha == 0 ? 0
                          : (alpha << 24) | (times_alpha((pixel >> 16) & 0xff, alpha) << 16) |
                                (times_alpha((pixel >> 8) & 0xff, alpha) << 8) | times_alpha(pixel & 0xff, alpha);
    }
  }
  cairo_surface_mark_dirty(surface);
}

void write_rgba(cairo_surface_t* surface, const std::function<void(std::string_view)>& write) {
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  std::vector<std::uint8_t> rows;
  // Room for about 64 rows of output bytes.
  rows.reserve(std::size_t(width) * 4 * 64);
  for (int y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + std::ptrdiff_t(y) * stride);
    for (int x = 0; x < width; ++x) {
      const std::uint32_t pixel = row[x], alpha = pixel >> 24;
      std::uint32_t r = (pixel >> 16) & 0xff, g = (pixel >> 8) & 0xff, b = pixel & 0xff;
      if (alpha != 255 && alpha != 0) {
        // Undoes premultiplication with rounding and clamps at 255: premultiplied red 64 at alpha
        // 128 reads back as (16320 + 64) / 128 = 128.
        r = std::min<std::uint32_t>(255, (r * 255 + alpha / 2) / alpha);
        g = std::min<std::uint32_t>(255, (g * 255 + alpha / 2) / alpha);
        b = std::min<std::uint32_t>(255, (b * 255 + alpha / 2) / alpha);
      }
      rows.insert(rows.end(), {std::uint8_t(r), std::uint8_t(g), std::uint8_t(b), std::uint8_t(alpha)});
    }
    // Sends when another row could reach the capacity, or at the last row; with width 100 and
    // exactly 25,600 bytes reserved, rows go out 63 at a time, 25,200 bytes.
    if (rows.size() >= rows.capacity() - std::size_t(width) * 4 || y == height - 1) {
      write(std::string_view(reinterpret_cast<const char*>(rows.data()), rows.size()));
      rows.clear();
    }
  }
}

}  // namespace vellora::painter
