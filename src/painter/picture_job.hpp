#pragma once
// A drawing job for the painter: the part pictures of one character and, for each, the sizes to draw
// it at. The avatar and settings pages write it, the back end checks it and hands it on unchanged, and
// the painter reads it again. Every number is little-endian:
//
//   "VPJ1", u32 picture count, then per picture:
//     u16 name length, the name (the picture's path in its package, UTF-8)
//     u8 kind (0 SVG text with its colours filled in, 1 PNG, 2 WebP)
//     u32 byte length, the bytes
//     u16 size count, then per size: u16 width, u16 height (1 to 4096 each)
//
// The painter answers per picture, in order: one status byte (0 drawn, 1 not readable), and when
// drawn, each size's straight (not premultiplied) RGBA pixels, row by row, in the order asked.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/expected.hpp"

namespace vellora::painter {

enum class PictureKind : std::uint8_t { Svg = 0, Png = 1, Webp = 2 };

struct DrawSize {
  std::uint16_t width = 0;
  std::uint16_t height = 0;
};

struct JobPicture {
  std::string_view name;
  PictureKind kind = PictureKind::Svg;
  std::string_view bytes;  // inside the job's own bytes
  std::vector<DrawSize> sizes;
};

// What one job may hold: a whole package's pictures, each drawn at sizes the page's pixel budget allows.
struct JobLimits {
  std::size_t pictures = 400;               // parts of a rig at most
  std::size_t picture_bytes = 8'388'608;    // one file of a package at most
  std::size_t job_bytes = 70'000'000;       // a package's files together (64 MiB) and the framing
  std::uint64_t pixels = 16'777'216;        // every drawing of the job together
  std::uint16_t side = 4096;                // a drawing's longest side
};

inline constexpr std::string_view kJobMagic = "VPJ1";
inline constexpr std::uint8_t kDrawn = 0;
inline constexpr std::uint8_t kNotReadable = 1;

// The pictures of a job, viewing into `job`; an error when it breaks the framing or `limits`.
Expected<std::vector<JobPicture>> read_job(std::string_view job, const JobLimits& limits = {});

// Bytes of the painter's answer for one picture that is drawn: its status byte and every drawing.
std::uint64_t drawn_answer_bytes(const JobPicture& picture);

}  // namespace vellora::painter
