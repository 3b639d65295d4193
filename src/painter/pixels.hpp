#pragma once
// Between cairo's surfaces (premultiplied, one 32-bit word per pixel in native order) and the straight
// RGBA bytes that pictures decode to and that the pages put on their canvases.
#include <cairo.h>

#include <cstdint>
#include <memory>
#include <string>

namespace vellora::painter {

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

// A surface holding straight RGBA pixels (width × height × 4 bytes), premultiplied.
Surface surface_from_rgba(const std::uint8_t* rgba, int width, int height);

// The surface's pixels as straight RGBA bytes.
std::string rgba_from_surface(cairo_surface_t* surface);

}  // namespace vellora::painter
