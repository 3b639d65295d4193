// The back end's bounds on the painter: pictures that cost far more to draw than their size says are
// refused by the painter's CPU time (or drawn quickly), naming the picture, with no descriptor and no
// child process left behind. Each picture is made here, from a few lines of text.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <fstream>
#include <functional>

#include "common/broken_pipe.hpp"
#include "drawing/painter_support.hpp"
#include "open_descriptors.hpp"

using namespace vellora;
using namespace vellora::testing;
using painter::PictureKind;

namespace {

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
  PictureKind kind = PictureKind::Svg;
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
      // Within the pixels a picture may have, and longer on a side than a drawing surface can be.
      {"a PNG of 40,000 × 400", [] { return png(40000, 400, [](auto, auto) { return Rgba{255, 0, 0, 255}; }); }, {drawing::kNotDrawn}, false,
       PictureKind::Png},
      {"a PNG of 400 × 40,000", [] { return png(400, 40000, [](auto, auto) { return Rgba{255, 0, 0, 255}; }); }, {drawing::kNotDrawn}, false,
       PictureKind::Png},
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
  const std::string name = shape.kind == PictureKind::Svg ? "parts/x.svg" : "parts/x.png";
  auto answer = paint({{"parts/fine.svg", PictureKind::Svg, fine, {{64, 64}}}, {name, shape.kind, shape.make(), {{1024, 1024}}}});
  const double cpu = children_cpu_seconds() - cpu_before;
  std::cout << shape.what << ": " << cpu << " s of the painter's CPU time\n";
  EXPECT_LT(cpu, 5.0);
  if (answer) {
    EXPECT_TRUE(shape.refused.empty() || shape.may_be_drawn) << "drawn";
    EXPECT_EQ(answer->size(), 1 + 64 * 64 * 4 + 1 + 1024 * 1024 * 4);
  } else {
    ASSERT_FALSE(shape.refused.empty()) << answer.error();
    std::vector<std::string> expected;
    for (auto fault : shape.refused) expected.push_back("Character package is invalid:\n" + name + " " + std::string(fault));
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
  // Each picture takes 0.3 s of the stand-in's CPU time (read from its own /proc entry, in ticks of
  // 1/100 s), well within its own bound; the third takes the job past 0.7 s.
  const auto busy = stand_in("busy-painter", R"s(cat >/dev/null
for total in 30 60 90; do
  while :; do
    read -r stat </proc/$$/stat
    set -- ${stat##*) }
    [ $(( ${12} + ${13} )) -ge $total ] && break
  done
  printf '\000\377\377\377\377'
done)s");
  drawing::PainterBounds bounds;
  bounds.svg_picture_cpu = std::chrono::milliseconds(1000);
  bounds.job_cpu = std::chrono::milliseconds(700);
  const std::string picture = svg(R"s(<rect width="10" height="10"/>)s");
  std::vector<JobEntry> three;
  for (const char* name : {"parts/a.svg", "parts/b.svg", "parts/c.svg"}) three.push_back({name, PictureKind::Svg, picture, {{1, 1}}});
  auto answer = paint(three, bounds, busy);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "Character package is invalid:\nparts/c.svg takes too long to draw");
  // Under a job bound the three stay within, all are drawn.
  bounds.job_cpu = std::chrono::milliseconds(2000);
  EXPECT_TRUE(paint(three, bounds, busy));
  EXPECT_TRUE(no_child_left());
}

TEST(PainterRun, APainterThatEndsBeforeTakingItsJobIsRefusedAndThisProgramGoesOn) {
  ignore_broken_pipes();  // as the program does at its start
  // More than a pipe holds: the rest is written after the painter has gone.
  const std::string large = svg(std::string(1 << 20, ' '));
  auto answer = paint({{"parts/big.svg", PictureKind::Svg, large, {{8, 8}}}}, {}, stand_in("gone-painter", "exit 0"));
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "Character package is invalid:\nparts/big.svg could not be drawn");
  EXPECT_TRUE(no_child_left());
}

TEST(PainterRun, OnlyItsOwnCpuLimitReadsAsTooLongOfTheSignalsThatEndIt) {
  // A SIGKILL not ours (the OOM killer, a user) says nothing about what the picture costs.
  const std::pair<std::string, std::string_view> cases[] = {{"XCPU", drawing::kTooLong}, {"KILL", drawing::kNotDrawn}, {"SEGV", drawing::kNotDrawn}};
  for (const auto& [signal, fault] : cases) {
    const auto killed = stand_in("killed-painter-" + signal, "ulimit -c 0; cat >/dev/null; kill -" + signal + " $$");
    auto answer = paint(kOnePicture, {}, killed);
    ASSERT_FALSE(answer) << signal;
    EXPECT_EQ(answer.error(), "Character package is invalid:\nparts/hat.svg " + std::string(fault)) << signal;
  }
  EXPECT_TRUE(no_child_left());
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
