// PNG and WebP pictures, decoded from memory once, straight into a surface, and scaled smoothly to
// each size. Only a picture's first image is decoded: an animated PNG's frames sit in chunks a still
// decoder passes over, and of an animated WebP only frame 1 is taken out, so a picture of ten thousand
// frames costs one.
#include <png.h>
#include <webp/decode.h>
#include <webp/demux.h>

#include <new>

#include "painter/picture.hpp"

namespace vellora::painter {
namespace {

// Whether a picture of width × height is decoded; throws NotDrawable for one that is taken but
// cannot be held in a surface.
bool fits(std::uint64_t width, std::uint64_t height) {
  if (width == 0 || height == 0 || width * height > kMaxDecodedPixels) return false;
  if (width > kMaxSurfaceSide || height > kMaxSurfaceSide) throw NotDrawable();
  return true;
}

class RasterPicture final : public Picture {
 public:
  explicit RasterPicture(Surface pixels) : pixels_(std::move(pixels)) {}

  Surface draw(int width, int height) override {
    Surface surface = new_surface(width, height);
    if (!surface) return nullptr;
    Context context(cairo_create(surface.get()));
    cairo_scale(context.get(), double(width) / cairo_image_surface_get_width(pixels_.get()),
                double(height) / cairo_image_surface_get_height(pixels_.get()));
    cairo_set_source_surface(context.get(), pixels_.get(), 0, 0);
    cairo_pattern_t* source = cairo_get_source(context.get());
    cairo_pattern_set_filter(source, CAIRO_FILTER_GOOD);
    // Edges sample their own pixels, not transparency beyond them, as a canvas's drawImage does.
    cairo_pattern_set_extend(source, CAIRO_EXTEND_PAD);
    cairo_paint(context.get());
    if (cairo_status(context.get()) == CAIRO_STATUS_NO_MEMORY) return nullptr;
    return surface;
  }

 private:
  Surface pixels_;
};

// A surface for a decoder to fill with straight B, G, R, A; throws when there is no memory for it.
Surface surface_for(std::uint32_t width, std::uint32_t height) {
  Surface surface = new_surface(int(width), int(height));
  if (!surface) throw std::bad_alloc();
  cairo_surface_flush(surface.get());
  return surface;
}

std::unique_ptr<Picture> decoded(Surface surface) {
  premultiply(surface.get());
  return std::make_unique<RasterPicture>(std::move(surface));
}

struct DemuxDeleter {
  void operator()(WebPDemuxer* demux) const { WebPDemuxDelete(demux); }
};

// Frame 1 of an animated WebP on a transparent canvas of the animation's size.
std::unique_ptr<Picture> first_frame(const WebPData& data) {
  std::unique_ptr<WebPDemuxer, DemuxDeleter> demux(WebPDemux(&data));
  if (!demux) return nullptr;
  const std::uint32_t width = WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_WIDTH);
  const std::uint32_t height = WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_HEIGHT);
  if (!fits(width, height)) return nullptr;
  WebPIterator frame{};
  if (!WebPDemuxGetFrame(demux.get(), 1, &frame)) return nullptr;
  Surface canvas = surface_for(width, height);
  const int stride = cairo_image_surface_get_stride(canvas.get());
  const bool inside = frame.x_offset + std::uint64_t(frame.width) <= width && frame.y_offset + std::uint64_t(frame.height) <= height;
  // The frame's own rows, at its place on the canvas.
  std::uint8_t* at = cairo_image_surface_get_data(canvas.get()) + std::ptrdiff_t(frame.y_offset) * stride + frame.x_offset * 4;
  const bool read = inside && WebPDecodeBGRAInto(frame.fragment.bytes, frame.fragment.size, at,
                                                 std::size_t(stride) * (height - frame.y_offset) - frame.x_offset * 4, stride);
  WebPDemuxReleaseIterator(&frame);
  return read ? decoded(std::move(canvas)) : nullptr;
}

}  // namespace

std::unique_ptr<Picture> open_png(std::string_view bytes) {
  // Freed however reading ends (finishing a read frees it too; freeing twice is harmless).
  struct Image {
    png_image image{};
    ~Image() { png_image_free(&image); }
  } reading;
  png_image& image = reading.image;
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return nullptr;
  if (!fits(image.width, image.height)) return nullptr;
  image.format = PNG_FORMAT_BGRA;
  Surface surface = surface_for(image.width, image.height);
  if (!png_image_finish_read(&image, nullptr, cairo_image_surface_get_data(surface.get()),
                             cairo_image_surface_get_stride(surface.get()), nullptr))
    return nullptr;
  return decoded(std::move(surface));
}

std::unique_ptr<Picture> open_webp(std::string_view bytes) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  WebPBitstreamFeatures features{};
  if (WebPGetFeatures(data, bytes.size(), &features) != VP8_STATUS_OK) return nullptr;
  if (features.has_animation) return first_frame(WebPData{data, bytes.size()});
  if (!fits(features.width, features.height)) return nullptr;
  Surface surface = surface_for(features.width, features.height);
  const int stride = cairo_image_surface_get_stride(surface.get());
  if (!WebPDecodeBGRAInto(data, bytes.size(), cairo_image_surface_get_data(surface.get()), std::size_t(stride) * features.height, stride))
    return nullptr;
  return decoded(std::move(surface));
}

}  // namespace vellora::painter
