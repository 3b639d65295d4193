// The painter program draws part pictures as the web engine draws them into a canvas: an SVG at its
// own size stretched over the drawing, a raster picture scaled smoothly, straight (not premultiplied)
// RGBA out; of an animated picture only its first image.
#include <gtest/gtest.h>

#include "drawing/painter_support.hpp"

using namespace vellora;
using namespace vellora::testing;
using painter::PictureKind;

namespace {

constexpr Rgba kRed{255, 0, 0, 255};
constexpr Rgba kBlue{0, 0, 255, 255};
constexpr Rgba kClear{0, 0, 0, 0};

}  // namespace

TEST(Painter, SvgIsDrawnAtItsOwnSizeStretchedOverTheDrawingWithStraightAlpha) {
  // Red left half, blue at half opacity right: drawn 4 × 2, the 10 × 10 picture is stretched.
  const std::string halves =
      R"s(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10" viewBox="0 0 10 10">)s"
      R"s(<rect width="5" height="10" fill="#ff0000"/><rect x="5" width="5" height="10" fill="#0000ff" fill-opacity="0.5"/></svg>)s";
  // Only a viewBox: its proportions, stretched over the whole drawing all the same.
  const std::string box_only =
      R"s(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 50"><rect width="50" height="50" fill="#ff0000"/></svg>)s";
  auto answer = paint({{"parts/a.svg", PictureKind::Svg, halves, {{4, 2}}}, {"parts/b.svg", PictureKind::Svg, box_only, {{8, 8}}}});
  ASSERT_TRUE(answer) << answer.error();
  ASSERT_EQ(answer->size(), 1 + 4 * 2 * 4 + 1 + 8 * 8 * 4);
  EXPECT_EQ((*answer)[0], char(painter::kDrawn));
  EXPECT_EQ(pixel_at(*answer, 1, 4, 0, 0), kRed);
  EXPECT_EQ(pixel_at(*answer, 1, 4, 1, 1), kRed);
  EXPECT_EQ(pixel_at(*answer, 1, 4, 3, 1), (Rgba{0, 0, 255, 128}));
  const std::size_t second = 1 + 4 * 2 * 4 + 1;
  EXPECT_EQ(pixel_at(*answer, second, 8, 3, 7), kRed);
  EXPECT_EQ(pixel_at(*answer, second, 8, 4, 0), kClear);
}

TEST(Painter, RasterPicturesAreScaledSmoothlyWithTheirEdgesKept) {
  const std::string two = png(2, 1, [](std::uint32_t x, std::uint32_t) { return x == 0 ? kRed : kBlue; });
  const std::string webp = lossless_webp(3, 3, kBlue);
  auto answer = paint({{"a.png", PictureKind::Png, two, {{2, 1}, {8, 4}}}, {"b.webp", PictureKind::Webp, webp, {{1, 1}}}});
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(pixel_at(*answer, 1, 2, 0, 0), kRed);
  EXPECT_EQ(pixel_at(*answer, 1, 2, 1, 0), kBlue);
  // Scaled up: the outer columns keep their colour (nothing fades in from beyond the edge), the
  // middle blends the two.
  const std::size_t large = 1 + 2 * 4;
  EXPECT_EQ(pixel_at(*answer, large, 8, 0, 3), kRed);
  EXPECT_EQ(pixel_at(*answer, large, 8, 7, 0), kBlue);
  const Rgba middle = pixel_at(*answer, large, 8, 4, 2);
  EXPECT_GT(middle[0], 0);
  EXPECT_GT(middle[2], 0);
  EXPECT_EQ(middle[3], 255);
  EXPECT_EQ(pixel_at(*answer, large + 8 * 4 * 4 + 1, 1, 0, 0), kBlue);
}

TEST(Painter, APictureItCannotReadIsSaidSoAndTheOthersAreDrawn) {
  auto answer = paint({{"a.svg", PictureKind::Svg, "<svg", {{2, 2}}},
                       {"b.png", PictureKind::Png, "not a png", {{2, 2}}},
                       {"c.webp", PictureKind::Webp, png(1, 1, [](auto, auto) { return kRed; }), {{2, 2}}},
                       {"d.png", PictureKind::Png, png(1, 1, [](auto, auto) { return kRed; }), {{1, 1}}}});
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, std::string(3, char(painter::kNotReadable)) + char(painter::kDrawn) + std::string("\xff\x00\x00\xff", 4));
}

TEST(Painter, AnimatedPicturesGiveTheirFirstImageAndNoOtherFrameIsDecoded) {
  // The first image, whatever the frames after it cover.
  auto small = paint({{"a.png", PictureKind::Png, animated_png(2, kRed, 1, 2, kBlue), {{2, 2}}},
                      {"b.webp", PictureKind::Webp, animated_webp(4, 2, kRed, 1, 4, kBlue), {{4, 4}}}});
  ASSERT_TRUE(small) << small.error();
  EXPECT_EQ(pixel_at(*small, 1, 2, 1, 1), kRed);
  EXPECT_EQ(pixel_at(*small, 1 + 2 * 2 * 4 + 1, 4, 0, 0), kRed);
  EXPECT_EQ(pixel_at(*small, 1 + 2 * 2 * 4 + 1, 4, 3, 3), kClear);  // frame 1 is 2 × 2 of the 4 × 4 canvas

  // 4096 × 4096 with 10,000 frames after it (a 727 KB PNG): decoding every frame takes gigabytes.
  const std::string apng = animated_png(4096, kRed, 10'000, 1, kBlue);
  const std::string webp = animated_webp(4096, 64, kRed, 10'000, 1, kBlue);
  const double cpu_before = children_cpu_seconds();
  auto large = paint({{"a.png", PictureKind::Png, apng, {{16, 16}}}, {"b.webp", PictureKind::Webp, webp, {{256, 256}}}});
  ASSERT_TRUE(large) << large.error();
  EXPECT_LT(children_cpu_seconds() - cpu_before, 5.0);
  EXPECT_EQ(pixel_at(*large, 1, 16, 8, 8), kRed);
  // Frame 1 covers the top left 64 × 64 of the canvas: 4 × 4 of the drawing.
  EXPECT_EQ(pixel_at(*large, 1 + 16 * 16 * 4 + 1, 256, 1, 1), kRed);
}
