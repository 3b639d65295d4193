#pragma once
// Runs the built painter program (VELLORA_PAINTER) on jobs made by the test's writers.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <errno.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "drawing/painter_run.hpp"
#include "drawing/picture_writers.hpp"

namespace vellora::testing {

inline const std::filesystem::path kPainter = VELLORA_PAINTER;

// AddressSanitizer's painter runs without its address-space bound (src/painter/self_limits.cpp).
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
inline constexpr bool kSanitized = __has_feature(address_sanitizer);
#else
inline constexpr bool kSanitized = false;
#endif

inline Expected<std::string> paint(const std::vector<JobEntry>& entries, const drawing::PainterBounds& bounds = {},
                                   const std::filesystem::path& program = kPainter) {
  const std::string job = write_job(entries);
  auto pictures = painter::read_job(job);
  if (!pictures) return fail(pictures.error());
  return drawing::run_painter(program, job, *pictures, bounds);
}

// A program in a fresh folder, written from `script`: stands in for the painter.
inline std::filesystem::path stand_in(const std::string& name, const std::string& script) {
  const auto folder = std::filesystem::temp_directory_path() / ("vellora-painter-test-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const auto path = folder / name;
  std::ofstream(path) << "#!/bin/sh\n" << script << "\n";
  chmod(path.c_str(), 0700);
  return path;
}

// No child of this test is left, running or unreaped.
inline bool no_child_left() {
  errno = 0;
  return waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD;
}

// CPU time of this test's children that have ended and been reaped.
inline double children_cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// One pixel of a drawing: `drawing` starts at `at` in the answer and is `width` pixels wide.
inline Rgba pixel_at(const std::string& answer, std::size_t at, int width, int x, int y) {
  const std::size_t i = at + (std::size_t(y) * width + x) * 4;
  return {std::uint8_t(answer[i]), std::uint8_t(answer[i + 1]), std::uint8_t(answer[i + 2]), std::uint8_t(answer[i + 3])};
}

}  // namespace vellora::testing
