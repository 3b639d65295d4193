// The back end's "draw_pictures": a couple of painters at once however many pages ask, and the painter
// started ahead for the next job ends with its owner.
#include "drawing/draw_pictures.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "drawing/painter_support.hpp"

using namespace vellora;
using namespace vellora::testing;

TEST(PictureDrawing, AtMostTwoPaintersRunAtOnceAndNoneIsLeftBehind) {
  const auto log = std::filesystem::temp_directory_path() / ("vellora-painters-" + std::to_string(getpid()) + ".log");
  std::filesystem::remove(log);
  // Each stand-in works half a second once it has its job: five jobs at once would overlap.
  const auto painter = stand_in("logging-painter", "cat >/dev/null; echo start >>" + log.string() + "; sleep 0.5; echo end >>" + log.string());
  const std::string job = write_job({{"parts/a.svg", painter::PictureKind::Svg, "<svg/>", {{8, 8}}}});
  {
    drawing::PictureDrawing drawing(painter);
    std::vector<std::thread> pages;
    for (int i = 0; i < 5; ++i) pages.emplace_back([&] { EXPECT_FALSE(drawing.draw(job)); });
    for (auto& page : pages) page.join();
  }
  int running = 0, most = 0, started = 0;
  std::ifstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    running += line == "start" ? 1 : -1;
    started += line == "start";
    most = std::max(most, running);
  }
  EXPECT_EQ(started, 5);
  EXPECT_LE(most, 2);
  EXPECT_TRUE(no_child_left());
  std::filesystem::remove(log);
}
