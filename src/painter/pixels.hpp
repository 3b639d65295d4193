#pragma once
// Between cairo's surfaces (premultiplied, one 32-bit word per pixel: B, G, R, A in memory on this
// little-endian machine) and the straight RGBA bytes that the pages put on their canvases.
#include <cairo.h>

#include <bit>
#include <functional>
#include <memory>
#include <string_view>

namespace vellora::painter {

static_assert(std::endian::native == std::endian::little, "decoders write B, G, R, A straight into cairo's surfaces");

struct SurfaceDeleter {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct ContextDeleter {
  void operator()(cairo_t* context) const { cairo_destroy(context); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
using Context = std::unique_ptr<cairo_t, ContextDeleter>;

// A cleared surface of width × height, or null when cairo could not make one (out of memory).
Surface new_surface(int width, int height);

// Premultiplies a surface that a decoder filled with straight B, G, R, A bytes.
void premultiply(cairo_surface_t* surface);

// Hands the surface's pixels to `write` as straight RGBA bytes, some rows at a time.
void write_rgba(cairo_surface_t* surface, const std::function<void(std::string_view)>& write);

}  // namespace vellora::painter
