/*
 * Picks the decoder for a picture's kind; a kind outside the three enumerators falls through the
 * switch to null.
 */
#include "painter/picture.hpp"

namespace vellora::painter {

std::unique_ptr<Picture> open_picture(PictureKind kind, std::string_view bytes) {
  switch (kind) {
    case PictureKind::Svg:
      return open_svg(bytes);
    case PictureKind::Png:
      return open_png(bytes);
    case PictureKind::Webp:
      return open_webp(bytes);
  }
  return nullptr;
}

}  // namespace vellora::painter
