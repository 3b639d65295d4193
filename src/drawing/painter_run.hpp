#pragma once
// Runs the painter program on one checked drawing job and bounds it by what it does: CPU time per
// picture and per job (read from /proc while it runs), its own address-space limit, and a guard for a
// painter that neither uses CPU nor moves a byte. A picture over a bound ends the painter, and the
// answer is the package error text naming that picture.
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/expected.hpp"
#include "painter/picture_job.hpp"

namespace vellora::drawing {

struct PainterBounds {
  // An SVG picture: the costliest built-in one, drawn at the largest scale (zoom 3 on a screen of
  // density 2), takes 0.12 s on a busy machine (bench/stage/painter.mjs).
  std::chrono::milliseconds svg_picture_cpu{2000};
  // A PNG or WebP picture: decoding is bounded by its pixels, which the package checks and the painter
  // bound (4096 × 4096 at most); the largest takes 1 to 1.4 s on a machine at load 70.
  std::chrono::milliseconds raster_picture_cpu{8000};
  std::chrono::milliseconds job_cpu{20000};
  // Neither CPU time used nor a byte read or written for this long: the painter is stuck (stopped,
  // or waiting on something that never comes). A busy machine still gives it some CPU time.
  std::chrono::milliseconds stuck{30000};
};

// The texts after "Character package is invalid:" and a line break, after the picture's name.
inline constexpr std::string_view kTooLong = "takes too long to draw";
inline constexpr std::string_view kTooMuchMemory = "needs too much memory to draw";
inline constexpr std::string_view kNotDrawn = "could not be drawn";

// The painter's answer to `job` (whose `pictures` were read from it), or the error text.
Expected<std::string> run_painter(const std::filesystem::path& program, std::string_view job,
                                  const std::vector<painter::JobPicture>& pictures, const PainterBounds& bounds = {});

}  // namespace vellora::drawing
