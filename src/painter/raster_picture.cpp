// PNG and WebP pictures, decoded from memory once and scaled smoothly to each size. Only a picture's
// first image is decoded: an animated PNG's frames sit in chunks a still decoder passes over, and of an
// animated WebP only frame 1 is taken out, so a picture of ten thousand frames costs one.
#include <png.h>
#include <webp/decode.h>
#include <webp/demux.h>

#include <cstring>
#include <vector>

#include "painter/picture.hpp"
#include "painter/pixels.hpp"

namespace vellora::painter {
namespace {

bool fits(std::uint64_t width, std::uint64_t height) {
  return width > 0 && height > 0 && width * height <= kMaxDecodedPixels;
}

class RasterPicture final : public Picture {
 public:
  explicit RasterPicture(Surface pixels) : pixels_(std::move(pixels)) {}

  std::optional<std::string> draw(int width, int height) override {
    Surface surface = new_surface(width, height);
    if (!surface) return std::nullopt;
    Context context(cairo_create(surface.get()));
    cairo_scale(context.get(), double(width) / cairo_image_surface_get_width(pixels_.get()),
                double(height) / cairo_image_surface_get_height(pixels_.get()));
    cairo_set_source_surface(context.get(), pixels_.get(), 0, 0);
    cairo_pattern_t* source = cairo_get_source(context.get());
    cairo_pattern_set_filter(source, CAIRO_FILTER_GOOD);
    // Edges sample their own pixels, not transparency beyond them, as a canvas's drawImage does.
    cairo_pattern_set_extend(source, CAIRO_EXTEND_PAD);
    cairo_paint(context.get());
    if (cairo_status(context.get()) == CAIRO_STATUS_NO_MEMORY) return std::nullopt;
    return rgba_from_surface(surface.get());
  }

 private:
  Surface pixels_;
};

std::unique_ptr<Picture> picture_of(const std::uint8_t* rgba, int width, int height) {
  Surface surface = surface_from_rgba(rgba, width, height);
  if (!surface) throw std::bad_alloc();
  return std::make_unique<RasterPicture>(std::move(surface));
}

struct WebpFree {
  void operator()(std::uint8_t* pixels) const { WebPFree(pixels); }
};
using WebpPixels = std::unique_ptr<std::uint8_t, WebpFree>;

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
  int frame_width = 0, frame_height = 0;
  WebpPixels decoded(WebPDecodeRGBA(frame.fragment.bytes, frame.fragment.size, &frame_width, &frame_height));
  const int x = frame.x_offset, y = frame.y_offset;
  WebPDemuxReleaseIterator(&frame);
  if (!decoded || x + std::uint64_t(frame_width) > width || y + std::uint64_t(frame_height) > height) return nullptr;
  std::vector<std::uint8_t> canvas(std::size_t(width) * height * 4, 0);
  for (int row = 0; row < frame_height; ++row)
    std::memcpy(&canvas[(std::size_t(y + row) * width + x) * 4], decoded.get() + std::size_t(row) * frame_width * 4,
                std::size_t(frame_width) * 4);
  return picture_of(canvas.data(), int(width), int(height));
}

}  // namespace

std::unique_ptr<Picture> open_png(std::string_view bytes) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return nullptr;
  if (!fits(image.width, image.height)) {
    png_image_free(&image);
    return nullptr;
  }
  image.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> rgba(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) return nullptr;
  return picture_of(rgba.data(), int(image.width), int(image.height));
}

std::unique_ptr<Picture> open_webp(std::string_view bytes) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  WebPBitstreamFeatures features{};
  if (WebPGetFeatures(data, bytes.size(), &features) != VP8_STATUS_OK) return nullptr;
  if (features.has_animation) return first_frame(WebPData{data, bytes.size()});
  if (!fits(features.width, features.height)) return nullptr;
  int width = 0, height = 0;
  WebpPixels rgba(WebPDecodeRGBA(data, bytes.size(), &width, &height));
  if (!rgba) return nullptr;
  return picture_of(rgba.get(), width, height);
}

}  // namespace vellora::painter
