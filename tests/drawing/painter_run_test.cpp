// The back end's bounds on the painter: pictures that cost far more to draw than their size says are
// refused by the painter's CPU time (or drawn quickly), naming the picture, with no descriptor and no
// child process left behind. Each picture is made here, from a few lines of text.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <fstream>
#include <functional>

#include "drawing/painter_support.hpp"
#include "open_descriptors.hpp"

using namespace vellora;
using namespace vellora::testing;
using painter::PictureKind;

namespace {

double children_cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

std::string svg(const std::string& body) {
  return R"s(<svg xmlns="http://www.w3.org/2000/svg" width="1024" height="1024" viewBox="0 0 1024 1024">)s" + body + "</svg>";
}

std::string repeated(int count, const std::function<std::string(int)>& one) {
  std::string out;
  for (int i = 0; i < count; ++i) out += one(i);
  return out;
}

std::string rects_with(const std::string& attribute, int count) {
  return repeated(count, [&](int i) {
    return "<rect x=\"" + std::to_string(i % 700) + "\" y=\"" + std::to_string(i * 7 % 700) + "\" width=\"300\" height=\"300\" " +
           attribute + "/>";
  });
}

struct Shape {
  const char* what;
  std::function<std::string()> make;
  // The faults it may be refused with, after the picture's name; none when it must be drawn.
  std::vector<std::string_view> refused;
  // Whether drawing it within the bounds is also right: what these cost depends on the machine.
  bool may_be_drawn = false;
};

void PrintTo(const Shape& shape, std::ostream* out) { *out << shape.what; }

const std::vector<Shape>& shapes() {
  static const std::vector<Shape> table = {
      {"turbulence of a million octaves on one rect",
       [] { return svg(R"s(<filter id="f"><feTurbulence numOctaves="1000000" baseFrequency="0.05"/></filter><rect width="1024" height="1024" filter="url(#f)"/>)s"); },
       {drawing::kTooLong}},
      {"a convolution of order 1000",
       [] {
         return svg(R"s(<filter id="f"><feConvolveMatrix order="1000" kernelMatrix=")s" + repeated(1'000'000, [](int) { return "1 "; }) +
                    R"s("/></filter><rect width="1024" height="1024" fill="red" filter="url(#f)"/>)s");
       },
       // librsvg 2.54 gives up on it at once (a failed check aborts it); else it is slow.
       {drawing::kNotDrawn, drawing::kTooLong}},
      {"one circle dashed every 0.001",
       [] { return svg(R"s(<circle cx="512" cy="512" r="500" fill="none" stroke="black" stroke-dasharray="0.001"/>)s"); }, {}},
      {"200 circles dashed every 0.001",
       [] {
         return svg(repeated(200, [](int i) {
           return R"s(<circle cx="512" cy="512" r=")s" + std::to_string(100 + 2 * i) + R"s(" fill="none" stroke="black" stroke-dasharray="0.001"/>)s";
         }));
       },
       {}},
      {"3,000 rects, each blurred",
       [] { return svg(R"s(<filter id="b"><feGaussianBlur stdDeviation="5"/></filter>)s" + rects_with(R"s(filter="url(#b)")s", 3000)); },
       {drawing::kTooLong}, true},
      {"3,000 rects, each masked",
       [] { return svg(R"s(<mask id="m"><rect width="1024" height="1024" fill="white"/></mask>)s" + rects_with(R"s(mask="url(#m)")s", 3000)); },
       {drawing::kTooLong}, true},
      {"500 rects, each lit",
       [] {
         return svg(R"s(<filter id="l"><feDiffuseLighting surfaceScale="5"><feDistantLight azimuth="45" elevation="45"/></feDiffuseLighting></filter>)s" +
                    rects_with(R"s(filter="url(#l)")s", 500));
       },
       {drawing::kTooLong}, true},
      {"a text of 2 MB",
       [] { return svg(R"s(<text x="0" y="50" font-size="20">)s" + repeated(77'000, [](int) { return "Lorem ipsum dolor sit amet "; }) + "</text>"); },
       {drawing::kTooLong}, true},
      {"a text of 10,500 characters cloned by 300 uses",
       [] {
         return svg(R"s(<defs><text id="t" x="0" y="50" font-size="20">)s" + repeated(1050, [](int) { return "abcdefghij"; }) + "</text></defs>" +
                    repeated(300, [](int i) { return R"s(<use href="#t" y=")s" + std::to_string(3 * i) + R"s("/>)s"; }));
       },
       {drawing::kTooLong}, true},
      {"markers at every vertex of 10,000 h and v commands",
       [] {
         return svg(R"s(<marker id="k" markerWidth="20" markerHeight="20"><circle cx="5" cy="5" r="5"/></marker><path marker-mid="url(#k)" d="M0 0)s" +
                    repeated(5000, [](int) { return " h1 v1"; }) + R"s("/>)s");
       },
       {}},
  };
  return table;
}

class HostilePicture : public ::testing::TestWithParam<Shape> {};

}  // namespace

TEST_P(HostilePicture, IsRefusedOrDrawnWithinFiveSecondsOfCpuLeavingNothingBehind) {
  const Shape& shape = GetParam();
  const std::string fine = svg(R"s(<rect width="10" height="10"/>)s");
  const auto descriptors = open_descriptors();
  const double cpu_before = children_cpu_seconds();
  // A picture before it that is drawn, so the refusal must name the right one.
  auto answer = paint({{"parts/fine.svg", PictureKind::Svg, fine, {{64, 64}}}, {"parts/x.svg", PictureKind::Svg, shape.make(), {{1024, 1024}}}});
  const double cpu = children_cpu_seconds() - cpu_before;
  std::cout << shape.what << ": " << cpu << " s of the painter's CPU time\n";
  EXPECT_LT(cpu, 5.0);
  if (answer) {
    EXPECT_TRUE(shape.refused.empty() || shape.may_be_drawn) << "drawn";
    EXPECT_EQ(answer->size(), 1 + 64 * 64 * 4 + 1 + 1024 * 1024 * 4);
  } else {
    ASSERT_FALSE(shape.refused.empty()) << answer.error();
    std::vector<std::string> expected;
    for (auto fault : shape.refused) expected.push_back("Character package is invalid:\nparts/x.svg " + std::string(fault));
    EXPECT_THAT(expected, ::testing::Contains(answer.error()));
  }
  EXPECT_EQ(open_descriptors(), descriptors);
  EXPECT_TRUE(no_child_left());
}

INSTANTIATE_TEST_SUITE_P(Shapes, HostilePicture, ::testing::ValuesIn(shapes()),
                         [](const auto& info) { return "Shape" + std::to_string(info.index); });

namespace {

const std::vector<JobEntry> kOnePicture = {{"parts/hat.svg", PictureKind::Svg, svg(R"s(<rect width="10" height="10"/>)s"), {{32, 32}}}};

}  // namespace

TEST(PainterRun, APainterOverItsMemoryIsRefusedNamingThePicture) {
  if (kSanitized) GTEST_SKIP() << "a sanitized painter runs without its address-space bound";
  // The same painter under a tighter address space: a blurred drawing of 4096 × 4096 needs a few
  // drawings' worth of memory.
  const auto tight = stand_in("tight-painter", "exec prlimit --as=100000000 " + kPainter.string() + " \"$@\"");
  const std::string blurred = R"s(<svg xmlns="http://www.w3.org/2000/svg" width="4096" height="4096"><filter id="f"><feGaussianBlur stdDeviation="3"/></filter><rect width="4096" height="4096" fill="red" filter="url(#f)"/></svg>)s";
  auto answer = paint({{"parts/coat.svg", PictureKind::Svg, blurred, {{4096, 4096}}}}, {}, tight);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "Character package is invalid:\nparts/coat.svg needs too much memory to draw");
  EXPECT_TRUE(no_child_left());
}

TEST(PainterRun, APainterThatStopsWithoutUsingCpuIsEnded) {
  const auto sleeper = stand_in("sleeping-painter", "exec sleep 1000");
  drawing::PainterBounds bounds;
  bounds.stuck = std::chrono::milliseconds(300);
  const auto descriptors = open_descriptors();
  auto answer = paint(kOnePicture, bounds, sleeper);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "Character package is invalid:\nparts/hat.svg could not be drawn");
  EXPECT_EQ(open_descriptors(), descriptors);
  EXPECT_TRUE(no_child_left());
}

TEST(PainterRun, TheJobsCpuBoundHoldsForAllItsPicturesTogether) {
  // Each picture well within its own bound, the job not.
  drawing::PainterBounds bounds;
  bounds.svg_picture_cpu = std::chrono::milliseconds(60'000);
  bounds.job_cpu = std::chrono::milliseconds(500);
  const std::string slow = svg(R"s(<filter id="b"><feGaussianBlur stdDeviation="5"/></filter>)s" + rects_with(R"s(filter="url(#b)")s", 3000));
  auto answer = paint({{"parts/a.svg", PictureKind::Svg, slow, {{1024, 1024}}}}, bounds);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "Character package is invalid:\nparts/a.svg takes too long to draw");
}

TEST(PainterRun, APainterThatCannotStartOrAnswersWronglyIsAnError) {
  auto missing = paint(kOnePicture, {}, "/nonexistent/vellora-painter");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "The pictures could not be drawn: No such file or directory");
  // An answer that is not the painter's format: the job is not taken for drawn.
  auto wrong = paint(kOnePicture, {}, stand_in("wrong-painter", "cat >/dev/null; printf 'x'"));
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error(), "Character package is invalid:\nparts/hat.svg could not be drawn");
  auto short_answer = paint(kOnePicture, {}, stand_in("short-painter", "cat >/dev/null; printf '\\000'"));
  ASSERT_FALSE(short_answer);
  EXPECT_TRUE(no_child_left());
}
