// SVG through librsvg, drawn as the web engine draws a picture element into a canvas: the document at
// its own size (its width and height, its viewBox fitted inside them), that whole size stretched over
// the drawing. Read from memory without a base address, so it can load nothing from outside.
#include <librsvg/rsvg.h>

#include "painter/picture.hpp"

namespace vellora::painter {
namespace {

// The size a page's picture element gives a document without a width and height of its own.
constexpr double kDefaultWidth = 300;
constexpr double kDefaultHeight = 150;

struct HandleDeleter {
  void operator()(RsvgHandle* handle) const { g_object_unref(handle); }
};

class SvgPicture final : public Picture {
 public:
  explicit SvgPicture(RsvgHandle* handle) : handle_(handle) {
    rsvg_handle_set_dpi(handle, 96);
    if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, &width_, &height_)) {
      // Width or height in percentages (or absent): the viewBox's proportions, as the engine keeps them.
      gboolean has_viewbox = FALSE;
      RsvgRectangle viewbox{};
      rsvg_handle_get_intrinsic_dimensions(handle, nullptr, nullptr, nullptr, nullptr, &has_viewbox, &viewbox);
      width_ = has_viewbox ? viewbox.width : kDefaultWidth;
      height_ = has_viewbox ? viewbox.height : kDefaultHeight;
    }
  }

  Surface draw(int width, int height) override {
    Surface surface = new_surface(width, height);
    if (!surface) return nullptr;
    // A document of no size draws nothing, as in the engine.
    if (width_ > 0 && height_ > 0) {
      Context context(cairo_create(surface.get()));
      cairo_scale(context.get(), width / width_, height / height_);
      const RsvgRectangle viewport{0, 0, width_, height_};
      GError* error = nullptr;
      // A failure leaves what was drawn so far, as an engine's drawing does.
      if (!rsvg_handle_render_document(handle_.get(), context.get(), &viewport, &error)) g_clear_error(&error);
      if (cairo_status(context.get()) == CAIRO_STATUS_NO_MEMORY) return nullptr;
    }
    return surface;
  }

 private:
  std::unique_ptr<RsvgHandle, HandleDeleter> handle_;
  double width_ = 0;
  double height_ = 0;
};

}  // namespace

std::unique_ptr<Picture> open_svg(std::string_view text) {
  GError* error = nullptr;
  RsvgHandle* handle = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(text.data()), text.size(), &error);
  if (!handle) {
    g_clear_error(&error);
    return nullptr;
  }
  return std::make_unique<SvgPicture>(handle);
}

}  // namespace vellora::painter
