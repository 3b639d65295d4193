// A drawing job from a page ("draw_pictures"), as the back end checks it before a painter starts.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "painter/picture_job.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vellora::painter;
  const std::string_view job(reinterpret_cast<const char*>(data), size);
  // Bounds small enough for the fuzzer to reach them.
  const JobLimits limits{8, 4096, 65536, 1 << 16, 512};
  if (auto pictures = read_job(job, limits)) {
    std::uint64_t answer = 0;
    for (const auto& picture : *pictures) answer += drawn_answer_bytes(picture);
    if (answer > (std::uint64_t(1) << 16) * 4 + pictures->size()) __builtin_trap();  // the pixel bound held
  }
  return 0;
}
