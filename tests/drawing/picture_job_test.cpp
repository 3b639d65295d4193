// The drawing job's format as the back end checks it before any painter starts.
#include "painter/picture_job.hpp"

#include <gtest/gtest.h>

#include "drawing/picture_writers.hpp"

using namespace vellora;
using painter::PictureKind;
using vellora::testing::JobEntry;
using vellora::testing::write_job;

TEST(PictureJob, AJobIsReadWithItsNamesKindsAndSizes) {
  // The second entry has no bytes and no sizes, and it is still read as a picture.
  const std::string job = write_job({{"parts/a.svg", PictureKind::Svg, "<svg/>", {{10, 20}, {4096, 1}}},
                                     {"parts/b.webp", PictureKind::Webp, "", {}}});
  auto pictures = painter::read_job(job);
  ASSERT_TRUE(pictures) << pictures.error();
  ASSERT_EQ(pictures->size(), 2u);
  EXPECT_EQ((*pictures)[0].name, "parts/a.svg");
  EXPECT_EQ((*pictures)[0].bytes, "<svg/>");
  // Sizes keep their order; the second, 4096 × 1, adds 4096 × 4 = 16,384 bytes to the 1 + 10 × 20
  // × 4 = 801 checked below, 17,185 in all.
  ASSERT_EQ((*pictures)[0].sizes.size(), 2u);
  EXPECT_EQ((*pictures)[0].sizes[1].width, 4096);
  EXPECT_EQ((*pictures)[1].kind, PictureKind::Webp);
  // One status byte, then the drawings' RGBA.
  EXPECT_EQ(painter::drawn_answer_bytes((*pictures)[0]), 1u + 10 * 20 * 4 + 4096 * 4);
}

TEST(PictureJob, JobsBeyondTheFormatOrItsBoundsAreRefused) {
  const std::string good = write_job({{"a.svg", PictureKind::Svg, "<svg/>", {{8, 8}}}});
  std::string bad_kind = good;
  // The kind byte sits at index 15, after the 4-byte magic, the 4-byte picture count, the 2-byte
  // name length and the 5 bytes of "a.svg"; 3 is refused as a kind.
  bad_kind[4 + 4 + 2 + 5] = '\x03';
  // Each case breaks one thing in a valid job: the magic, one byte short or extra, the kind, a
  // side of 0 or 4097, the total drawing size, the picture count, or picture bytes of 8,388,609,
  // one over 8 MiB.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "The pictures to draw are invalid."},
      {"VPJ2" + good.substr(4), "The pictures to draw are invalid."},
      {good.substr(0, good.size() - 1), "The pictures to draw are invalid."},
      {good + "x", "The pictures to draw are invalid."},
      {bad_kind, "The pictures to draw are invalid."},
      {write_job({{"a.svg", PictureKind::Svg, "", {{0, 8}}}}), "The pictures to draw are invalid."},
      {write_job({{"a.svg", PictureKind::Svg, "", {{4097, 1}}}}), "The pictures to draw are invalid."},
      // Known before anything is drawn: what the drawings take together, and how many pictures.
      {write_job({{"a.svg", PictureKind::Svg, "", {{4096, 4096}, {1, 1}}}}), "The pictures to draw are too large."},
      {write_job(std::vector<JobEntry>(401, {"a.svg", PictureKind::Svg, "", {}})), "The pictures to draw are too large."},
      {write_job({{"a.png", PictureKind::Png, std::string(8'388'609, 'x'), {}}}), "The pictures to draw are invalid."},
  };
  // A failure prints the job's size to tell the cases apart, and the ASSERT stops the test at the
  // first case that is read as valid.
  for (const auto& [job, error] : cases) {
    auto read = painter::read_job(job);
    ASSERT_FALSE(read) << job.size();
    EXPECT_EQ(read.error(), error) << job.size();
  }
  // One 4096 × 4096 drawing alone is accepted, so the extra 1 × 1 drawing is what makes the first
  // too-large case exceed the total bound.
  EXPECT_TRUE(painter::read_job(write_job({{"a.svg", PictureKind::Svg, "", {{4096, 4096}}}})));
}
