#pragma once
// Runs the painter program on one checked drawing job and bounds it by what it does: CPU time per
// picture and per job (read from /proc while it runs), its own address-space limit, and a guard for a
// painter that neither uses CPU nor moves a byte. A picture over a bound ends the painter, and the
// answer is the package error text naming that picture.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/expected.hpp"
#include "common/file_descriptor.hpp"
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

// A started painter program: its process and the pipes to its standard streams. Ended and reaped
// when its owner lets go, whatever happened.
class Painter {
 public:
  Painter(pid_t pid, int input, int output, int errors) : pid_(pid), in_(input), out_(output), errors_(errors) {}
  Painter(const Painter&) = delete;
  Painter& operator=(const Painter&) = delete;
  ~Painter();

  pid_t pid() const { return pid_; }
  int input() const { return in_.get(); }
  int output() const { return out_.get(); }
  int errors() const { return errors_.get(); }
  void close_input();
  void end();
  // Its wait status once it has ended.
  int wait();
  // Whether it is still there, waiting for its job (one kept for later may have been ended meanwhile).
  bool waiting();

 private:
  pid_t pid_;
  FileDescriptor in_;
  FileDescriptor out_;
  FileDescriptor errors_;
  bool reaped_ = false;
};
using StartedPainter = std::unique_ptr<Painter>;

// Starts the painter at `program`; it loads its libraries while it waits for a job.
Expected<StartedPainter> start_painter(const std::filesystem::path& program);

// The painter's answer to `job` (whose `pictures` were read from it), or the error text.
Expected<std::string> run_painter(StartedPainter painter, std::string_view job, const std::vector<painter::JobPicture>& pictures,
                                  const PainterBounds& bounds = {});
// The same with a painter started for it.
Expected<std::string> run_painter(const std::filesystem::path& program, std::string_view job,
                                  const std::vector<painter::JobPicture>& pictures, const PainterBounds& bounds = {});

}  // namespace vellora::drawing
