/*
 * Parses the painter's job framing into JobPicture views without copying picture bytes. A Reader
 * walks the little-endian fields, read_job checks each count, kind, length and size against
 * JobLimits, and the job must be consumed exactly. The views point into the caller's job string,
 * which must outlive the result.
 */
#include "painter/picture_job.hpp"

namespace vellora::painter {
namespace {

// Reads little-endian numbers and byte runs from the front of a job; once a read runs past the end,
// every later one fails too.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : rest_(bytes) {}

  bool take(std::size_t count, std::string_view& out) {
    // A short read consumes nothing and clears ok_; later reads may still move forward, but take
    // returns ok_, so each of them reports failure.
    if (count > rest_.size()) return ok_ = false;
    out = rest_.substr(0, count);
    rest_.remove_prefix(count);
    return ok_;
  }
  template <class T>
  bool number(T& out) {
    std::string_view raw;
    if (!take(sizeof(T), raw)) return false;
    std::uint64_t value = 0;
    // Byte i lands at bit 8 × i: the bytes 34 12 read as a u16 give 0x1234.
    for (std::size_t i = 0; i < sizeof(T); ++i) value |= std::uint64_t(static_cast<unsigned char>(raw[i])) << (8 * i);
    out = static_cast<T>(value);
    return true;
  }
  // Trailing bytes after the last picture make the job invalid just as a short job does.
  bool at_end() const { return ok_ && rest_.empty(); }

 private:
  std::string_view rest_;
  bool ok_ = true;
};

Unexpected<std::string> invalid() { return fail("The pictures to draw are invalid."); }

}  // namespace

Expected<std::vector<JobPicture>> read_job(std::string_view job, const JobLimits& limits) {
  // Checked first, so a job that is too large is named as such rather than as invalid.
  if (job.size() > limits.job_bytes) return fail("The pictures to draw are too large.");
  Reader in(job);
  std::string_view magic;
  std::uint32_t count = 0;
  if (!in.take(kJobMagic.size(), magic) || magic != kJobMagic || !in.number(count)) return invalid();
  // Checked before a vector of count pictures is allocated.
  if (count > limits.pictures) return fail("The pictures to draw are too large.");
  std::vector<JobPicture> pictures(count);
  std::uint64_t pixels = 0;
  for (auto& picture : pictures) {
    std::uint16_t name_length = 0;
    std::uint8_t kind = 0;
    std::uint32_t byte_length = 0;
    std::uint16_t size_count = 0;
    // Kinds above 2 are refused so the cast below only yields Svg, Png or Webp; byte_length is
    // bounded before its bytes are taken.
    if (!in.number(name_length) || !in.take(name_length, picture.name) || !in.number(kind) || kind > 2 ||
        !in.number(byte_length) || byte_length > limits.picture_bytes || !in.take(byte_length, picture.bytes) ||
        !in.number(size_count))
      return invalid();
    picture.kind = static_cast<PictureKind>(kind);
    picture.sizes.resize(size_count);
    for (auto& size : picture.sizes) {
      if (!in.number(size.width) || !in.number(size.height)) return invalid();
      if (size.width == 0 || size.height == 0 || size.width > limits.side || size.height > limits.side) return invalid();
      // Summed in 64 bits: 400 pictures × 65,535 sizes × 4096 × 4096 pixels cannot overflow it.
      pixels += std::uint64_t(size.width) * size.height;
    }
  }
  if (!in.at_end()) return invalid();
  // Known before anything is drawn: what the drawings will take.
  if (pixels > limits.pixels) return fail("The pictures to draw are too large.");
  return pictures;
}

std::uint64_t drawn_answer_bytes(const JobPicture& picture) {
  // One status byte plus four bytes per pixel of each size: sizes 2×3 and 1×1 give 1 + 24 + 4 =
  // 29.
  std::uint64_t bytes = 1;
  for (const auto& size : picture.sizes) bytes += std::uint64_t(size.width) * size.height * 4;
  return bytes;
}

}  // namespace vellora::painter
